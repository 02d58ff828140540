# Installation and packages.
#
# CORVANE_PACKAGED=ON: the layout of a system package (the Debian packages
# under debian/): programs in bin, the read-only data in share/cvsms, the
# desktop entry, AppStream metadata, icons and manual pages, the service's
# unit and settings. The client keeps its data in the user's folders and
# leaves updates to the package manager; the updater is not built.
#
# CORVANE_PACKAGED=OFF (default): the portable archive ("cpack -G TGZ"): the
# program folder as a build has it, with the client, the updater, the help
# topics, the installation settings and the empty tables, which the updater
# keeps up to date.
set(_pkg ${PROJECT_SOURCE_DIR}/packaging)
set(_share_out ${CMAKE_BINARY_DIR}/share/cvsms)
set(_app_id example.corvane.CVSMS)

# The country table the client starts from, written from the built-in one.
add_custom_command(OUTPUT ${_share_out}/CountryCode.cds
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_share_out}
  COMMAND $<TARGET_FILE:cvsms-data> country-table ${_share_out}/CountryCode.cds
  DEPENDS cvsms-data
  VERBATIM)
add_custom_target(cvsms_country_table ALL DEPENDS ${_share_out}/CountryCode.cds)

if(CORVANE_PACKAGED)
  include(GNUInstallDirs)
  install(TARGETS CVSMS cvsms-server cvsms-data cvsms-call cvsms-release
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/client/shell/help/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/cvsms/Help FILES_MATCHING PATTERN "*.html")
  install(FILES ${_share_out}/CountryCode.cds DESTINATION ${CMAKE_INSTALL_DATADIR}/cvsms)
  install(FILES ${_pkg}/${_app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${_pkg}/${_app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${_pkg}/icons/cvsms.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${_app_id}.svg)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${_pkg}/icons/cvsms-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${_app_id}.png)
  endforeach()
  install(FILES ${_pkg}/man/CVSMS.1 ${_pkg}/man/cvsms-data.1 ${_pkg}/man/cvsms-call.1
    ${_pkg}/man/cvsms-release.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${_pkg}/man/cvsms-server.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
  # Settings: the installation's defaults for every user, and the service's.
  install(FILES ${_pkg}/CVSMS.install.ini
    DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/Corvane/CVSMS)
  install(FILES ${_pkg}/cvsms-server.ini DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/cvsms)
  set(CORVANE_SYSTEMD_UNIT_DIR /lib/systemd/system CACHE PATH "Folder of the system's service units")
  install(FILES ${_pkg}/cvsms-server.service DESTINATION ${CORVANE_SYSTEMD_UNIT_DIR})
  # The Kannel set-up script finds its template two folders up, as in the source tree.
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/start-kannel.sh
    DESTINATION ${CMAKE_INSTALL_DATADIR}/cvsms-server/tools)
  install(FILES ${PROJECT_SOURCE_DIR}/server/kannel/kannel.conf.in
    ${PROJECT_SOURCE_DIR}/server/kannel/smsc-example.conf
    DESTINATION ${CMAKE_INSTALL_DATADIR}/cvsms-server/server/kannel)
else()
  # The empty tables of a new program folder.
  set(_tables_out ${CMAKE_BINARY_DIR}/portable-tables)
  set(_tables Group.cds Contact.cds ContactGroup.cds SentMessage.cds)
  list(TRANSFORM _tables PREPEND ${_tables_out}/ OUTPUT_VARIABLE _table_files)
  add_custom_command(OUTPUT ${_table_files}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_tables_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_tables_out}
    COMMAND $<TARGET_FILE:cvsms-data> create-tables ${_tables_out}
    DEPENDS cvsms-data
    VERBATIM)
  add_custom_target(cvsms_portable_tables ALL DEPENDS ${_table_files})

  install(TARGETS CVSMS CVSMSUpdater RUNTIME DESTINATION .)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/client/shell/help/ DESTINATION Help FILES_MATCHING PATTERN "*.html")
  install(FILES ${_pkg}/CVSMS.install.ini ${_table_files} ${_share_out}/CountryCode.cds DESTINATION .)
  install(FILES ${_pkg}/icons/cvsms-256.png DESTINATION . RENAME CVSMS.png)

  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_NAME CVSMS)
  set(CPACK_PACKAGE_VENDOR Corvane)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME CVSMS-${PROJECT_VERSION}-portable-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_SOURCE_GENERATOR "")
  include(CPack)
endif()
