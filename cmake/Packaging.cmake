# The Debian package: cpack -G DEB in the release build (or cpack --preset release)
# makes address-client_<version>_<arch>.deb with the client, its menu entry and icon,
# the command-line tool address-query and the demo server. Its dependencies on libraries are found by dpkg-shlibdeps from
# the binaries, not written here; that needs dpkg-dev and file (scripts/deps.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME address-client)
set(CPACK_PACKAGE_VENDOR "Address Client developers")
set(CPACK_PACKAGE_CONTACT "Address Client developers <maintainers@address-client.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for an address and route server")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts in Russian (context menus, the file dialog) are data, not a library
# dpkg-shlibdeps could find; dpkg-shlibdeps' list is added to this one.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
# The summary above is its first line; CPack indents these and marks the empty line.
set(CPACK_PACKAGE_DESCRIPTION
    "The operator connects it to an address server over TCP, loads the regions,
settlements and streets as a tree, asks for the houses of a street, composes a
route between two addresses and reads the route length the server returns.

The package also holds address-query, which asks the same server from the
command line (the tree, the houses of a street, one route, the route lengths
of a CSV file of address pairs), and address-server, a small demo address
server, so the client can be tried at once.")

include(CPack)
