# Fails when a source file includes across the layering: app -> net -> protocol, the
# demo server on its own, and Qt kept out of protocol/. Tests, the benchmark and the
# fuzz targets may include what they exercise; no library includes them.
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
set(allowed_protocol protocol)
set(allowed_net net protocol)
set(allowed_app app net protocol)
set(allowed_server server)
set(allowed_fuzz fuzz protocol)
set(allowed_bench bench tests app net protocol)
set(allowed_tests tests app net protocol server)
set(checked protocol net app server fuzz bench tests)
# Folders whose includes must all resolve inside the repository.
set(strict protocol net app server)

set(violations "")
foreach(folder IN LISTS checked)
    file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        get_filename_component(here "${ROOT}/${source}" DIRECTORY)
        foreach(line IN LISTS includes)
            if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
                set(name "${CMAKE_MATCH_1}")
                if(folder STREQUAL "protocol" AND name MATCHES "^Q|^qt")
                    string(APPEND violations "  ${source}: <${name}>: protocol/ is standard C++ only, no Qt\n")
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
            if(NOT to IN_LIST allowed_${folder})
                list(JOIN allowed_${folder} ", " from)
                string(APPEND violations "  ${source}: \"${name}\": ${folder}/ may include only from ${from}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(violations)
    message(FATAL_ERROR "Includes against the layering (app -> net -> protocol; server/ apart):\n${violations}")
endif()
message(STATUS "Layering holds: app -> net -> protocol, server/ apart")
