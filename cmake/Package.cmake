# The Debian package `tollvane`: the desk and the server's admin command with
# its nightly backup timer. Built by
#   cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DTOLLVANE_PACKAGE=ON -DBUILD_TESTING=OFF -DTOLLVANE_BENCHMARKS=OFF
#   cmake --build build-deb --target tollvane tool_upgrade && (cd build-deb && cpack -G DEB)
set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Installation prefix" FORCE)
set(share share/tollvane)
set(doc share/doc/tollvane)

install(TARGETS tollvane RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/Templates/ DESTINATION ${share}/Templates)
install(FILES ${CMAKE_SOURCE_DIR}/data/schema.sql DESTINATION ${share})
install(FILES ${CMAKE_SOURCE_DIR}/dist/tollvane.svg DESTINATION share/icons/hicolor/scalable/apps)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/tollvane-admin DESTINATION sbin)
install(FILES ${CMAKE_SOURCE_DIR}/dist/tollvane-backup.service ${CMAKE_SOURCE_DIR}/dist/tollvane-backup.timer
  DESTINATION /lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/dist/server.conf DESTINATION /etc/tollvane)
install(FILES ${CMAKE_SOURCE_DIR}/dist/deb/copyright ${CMAKE_SOURCE_DIR}/docs/several-desks.md DESTINATION ${doc})

# The menu entry runs the program from the path; it finds its files by the
# installed layout.
file(READ ${CMAKE_SOURCE_DIR}/dist/tollvane.desktop.in entry)
string(REPLACE "@PREFIX@/tollvane.svg" "tollvane" entry "${entry}")
string(REPLACE "@PREFIX@/tollvane" "tollvane" entry "${entry}")
string(REGEX REPLACE "Path=@PREFIX@\n" "" entry "${entry}")
file(WRITE ${CMAKE_BINARY_DIR}/package/tollvane.desktop "${entry}")
install(FILES ${CMAKE_BINARY_DIR}/package/tollvane.desktop DESTINATION share/applications)

# Debian wants a compressed change log in every package.
file(WRITE ${CMAKE_BINARY_DIR}/package/changelog
  "tollvane (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Debian package of the desk and the server's admin command.\n\n"
  " -- Tollvane maintainers <maintainers@tollvane.invalid>  Sun, 13 Dec 2026 12:00:00 +0000\n")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
  COMMAND gzip -n -9 -k -f ${CMAKE_BINARY_DIR}/package/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/package/changelog)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz DESTINATION ${doc})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tollvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tollvane maintainers <maintainers@tollvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator's desk of a paid car park")
set(CPACK_PACKAGE_DESCRIPTION "Tollvane is the operator's desk of a paid car park: vehicles checked in
and out by registration number, payments by tariff, receipts, reports and
cash shifts, on a Firebird database (embedded for one desk, a server for
several). The package also holds tollvane-admin, which sets up and upgrades
the server's database and makes nightly verified backups.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, not linked: the embedded engine, isql-fb and gbak for
# the database and the admin command, Qt's platform and SVG icon plugins.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-server-core, firebird3.0-utils, qt6-qpa-plugins, libqt6svg6, passwd")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/dist/deb/postinst ${CMAKE_SOURCE_DIR}/dist/deb/postrm ${CMAKE_SOURCE_DIR}/dist/deb/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
