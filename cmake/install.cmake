# What `cmake --install` puts where: the programs, the demo disk, the manuals, the licences. The installed musicdisk plays the installed demo with -C <datadir>/musicdisk/demo.
include(GNUInstallDirs)

install(TARGETS musicdisk modplay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/demo/CONFIG.KTZ ${PROJECT_SOURCE_DIR}/demo/INFO.ANS
              ${PROJECT_SOURCE_DIR}/demo/DEMO.XM
        DESTINATION ${CMAKE_INSTALL_DATADIR}/musicdisk/demo)
# The manuals name the demo's folder under the prefix given at install time (--prefix), so
# they are written then.
foreach(page musicdisk modplay)
  install(CODE "
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(MUSICDISK_DEMO_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/musicdisk/demo\")
    configure_file(\"${PROJECT_SOURCE_DIR}/doc/${page}.1.in\" \"${PROJECT_BINARY_DIR}/doc/${page}.1\"
                   @ONLY)")
  install(FILES ${PROJECT_BINARY_DIR}/doc/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/host/screen/fonts/OFL.txt
              ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
