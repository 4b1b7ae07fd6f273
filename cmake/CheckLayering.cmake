# Fails when a source file includes across the layering: app and query -> session ->
# net -> protocol -> platform, the code page beside them for the window and the
# command-line tool, which nothing uses; the answer log (log/) beside the window, which
# uses it and never the other way; the find field and the error report (findfield/,
# errorreport/) under both; the demo server on its own; Qt kept out of protocol/ and
# platform/, and the system's own calls out of protocol/ and the log. Tests, the
# benchmark and the fuzz targets may include what they exercise; no library includes
# them. tests/ is a leaf: no file and no target outside it uses it (what the benchmark
# shares with the tests is in support/).
#
#   cmake -DROOT=<source dir> -P cmake/CheckLayering.cmake
#
# Every library exports the repository root as its include folder, so the compiler
# alone would accept any include; this check is what holds the arrows. A quoted
# include is resolved as the compiler does (next to the including file, then from the
# root); one that resolves nowhere is reported too, since in a library it can only
# have come in through some other target's include folder.
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
    get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

# The folders each folder may include from, its own among them.
set(allowed_platform platform)
set(allowed_protocol protocol platform)
set(allowed_net net protocol)
set(allowed_codepage codepage)
set(allowed_session session net protocol platform codepage)
set(allowed_findfield findfield)
set(allowed_errorreport errorreport protocol codepage session)
set(allowed_log log findfield errorreport protocol platform codepage)
set(allowed_app app session log findfield errorreport net protocol codepage platform)
set(allowed_query query session net protocol codepage)
set(allowed_server server)
set(allowed_support support)
set(allowed_fuzz fuzz protocol platform)
set(allowed_bench bench support app session log findfield net protocol codepage platform)
set(allowed_tests tests support query app session log findfield errorreport net protocol codepage platform server fuzz)
set(checked platform protocol net codepage session findfield errorreport log app query server support fuzz bench tests)
# Folders that reach the system's and the processor's own calls (memory, the heap,
# vector kernels) only through platform/.
set(through_platform protocol log findfield errorreport)
# Folders whose includes must all resolve inside the repository.
set(strict platform protocol net codepage session findfield errorreport log app query server support)

set(violations "")
foreach(folder IN LISTS checked)
    file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        get_filename_component(here "${ROOT}/${source}" DIRECTORY)
        foreach(line IN LISTS includes)
            if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
                set(name "${CMAKE_MATCH_1}")
                if(folder MATCHES "^(protocol|platform)$" AND name MATCHES "^Q|^qt")
                    string(APPEND violations "  ${source}: <${name}>: ${folder}/ is standard C++ only, no Qt\n")
                endif()
                if(folder IN_LIST through_platform AND name MATCHES "^(sys/|unistd\\.h|malloc\\.h|[a-z]*intrin\\.h)")
                    string(APPEND violations "  ${source}: <${name}>: ${folder}/ reaches the system through platform/\n")
                endif()
                continue()
            endif()
            if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
                continue()
            endif()
            set(name "${CMAKE_MATCH_1}")
            if(name MATCHES "\\.moc$|^moc_")
                continue() # made by AUTOMOC in the build folder
            endif()
            set(target "")
            foreach(base IN ITEMS "${here}" "${ROOT}")
                if(EXISTS "${base}/${name}")
                    cmake_path(SET target NORMALIZE "${base}/${name}")
                    break()
                endif()
            endforeach()
            if(target STREQUAL "")
                if(folder IN_LIST strict)
                    string(APPEND violations "  ${source}: \"${name}\" is no file of this repository\n")
                endif()
                continue()
            endif()
            cmake_path(RELATIVE_PATH target BASE_DIRECTORY "${ROOT}" OUTPUT_VARIABLE relative)
            string(REGEX REPLACE "/.*" "" to "${relative}")
            if(to STREQUAL "tests" AND NOT folder STREQUAL "tests")
                string(APPEND violations "  ${source}: \"${name}\": tests/ is a leaf, only tests use it\n")
            elseif(NOT to IN_LIST allowed_${folder})
                list(JOIN allowed_${folder} ", " from)
                string(APPEND violations "  ${source}: \"${name}\": ${folder}/ may include only from ${from}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

# Every folder outside tests/, the checked ones or not (a new one included): none of
# its files includes from tests/, and none of its build files links a library that
# tests/ defines.
file(GLOB folders RELATIVE "${ROOT}" "${ROOT}/*")
set(others "")
foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${ROOT}/${folder}" AND NOT folder IN_LIST checked AND NOT folder MATCHES "^(\\.|build)")
        list(APPEND others "${folder}")
    endif()
endforeach()
foreach(folder IN LISTS others)
    file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"tests/")
        foreach(line IN LISTS includes)
            string(STRIP "${line}" line)
            string(APPEND violations "  ${source}: ${line}: tests/ is a leaf, only tests use it\n")
        endforeach()
    endforeach()
endforeach()

file(GLOB_RECURSE test_builds RELATIVE "${ROOT}" "${ROOT}/tests/CMakeLists.txt" "${ROOT}/tests/*/CMakeLists.txt")
set(test_libraries "")
foreach(build IN LISTS test_builds)
    file(STRINGS "${ROOT}/${build}" defined REGEX "add_library\\(")
    foreach(line IN LISTS defined)
        if(line MATCHES "add_library\\([ \t]*([A-Za-z0-9_.+-]+)")
            list(APPEND test_libraries "${CMAKE_MATCH_1}")
        endif()
    endforeach()
endforeach()
file(GLOB_RECURSE builds RELATIVE "${ROOT}" "${ROOT}/CMakeLists.txt" "${ROOT}/*/CMakeLists.txt" "${ROOT}/cmake/*.cmake")
foreach(build IN LISTS builds)
    if(build MATCHES "^(tests/|build|\\.)")
        continue()
    endif()
    file(READ "${ROOT}/${build}" text)
    foreach(library IN LISTS test_libraries)
        if(text MATCHES "target_link_libraries\\([^)]*[ \t\n]${library}[ \t\n)]")
            string(APPEND violations "  ${build}: links ${library}: tests/ is a leaf, only tests use it\n")
        endif()
    endforeach()
endforeach()

if(violations)
    message(FATAL_ERROR "Includes against the layering (app, query -> session -> net -> protocol -> platform; codepage beside; server/ apart):\n${violations}")
endif()
message(STATUS "Layering holds: app, query -> session -> net -> protocol -> platform; codepage beside; server/ apart")
