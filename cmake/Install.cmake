# Two layouts. By default `cmake --install build` lays out a program folder
# (default /opt/tollvane), as described below. With -DTOLLVANE_PACKAGE=ON the
# files go where Debian puts them, for `cpack -G DEB` (cmake/Package.cmake):
# the program in /usr/bin, templates and schema in /usr/share/tollvane, the
# admin command in /usr/sbin, the backup timer in /lib/systemd/system; the
# package's post-install makes /etc/tollvane/config.xml and the database and
# archives under /var/lib/tollvane.
option(TOLLVANE_PACKAGE "Install the Debian package's layout" OFF)
if(TOLLVANE_PACKAGE)
  include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
  return()
endif()

# `cmake --install build` lays out the program folder (default /opt/tollvane):
# the binary with Templates/, the schema script and the database-creation
# script beside it, the .desktop entry and the icon, config.xml, backup/ and
# db/database.fdb (created from the schema when missing, kept otherwise).
# tools/postinstall.sh then gives the operators' group write access. Nothing
# of the data is open to other users: db/ and backup/ 0770, the database
# 0660, config.xml (it may hold a server password) 0640.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /opt/tollvane CACHE PATH "Program folder" FORCE)
endif()

install(TARGETS tollvane RUNTIME DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/Templates/ DESTINATION Templates)
install(FILES ${CMAKE_SOURCE_DIR}/data/schema.sql ${CMAKE_SOURCE_DIR}/dist/tollvane.svg DESTINATION .)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/create-database.sh ${CMAKE_SOURCE_DIR}/dist/postinstall.sh
  DESTINATION tools)
install(DIRECTORY DESTINATION backup DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_WRITE GROUP_EXECUTE)
install(DIRECTORY DESTINATION db DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_WRITE GROUP_EXECUTE)
install(CODE "set(desktop_entry_in \"${CMAKE_SOURCE_DIR}/dist/tollvane.desktop.in\")")
install(CODE [[
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  # The entry names the folder it is installed in.
  file(READ "${desktop_entry_in}" entry)
  string(REPLACE "@PREFIX@" "${CMAKE_INSTALL_PREFIX}" entry "${entry}")
  file(WRITE "${root}/tollvane.desktop" "${entry}")
  message(STATUS "Installing: ${root}/tollvane.desktop")
  if(NOT EXISTS "${root}/config.xml")
    file(WRITE "${root}/config.xml" "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<config>\r\n</config>\r\n")
    message(STATUS "Installing: ${root}/config.xml")
  endif()
  if(EXISTS "${root}/db/database.fdb")
    message(STATUS "Keeping: ${root}/db/database.fdb")
  else()
    execute_process(COMMAND sh "${root}/tools/create-database.sh" "${root}/db/database.fdb" "${root}/schema.sql"
      RESULT_VARIABLE created)
    if(NOT created EQUAL 0)
      message(FATAL_ERROR "cannot create ${root}/db/database.fdb")
    endif()
    message(STATUS "Created: ${root}/db/database.fdb")
  endif()
  file(CHMOD "${root}/config.xml" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
  file(CHMOD "${root}/db/database.fdb" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ GROUP_WRITE)
]])
