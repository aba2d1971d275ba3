# What `cmake --install` (and the package, `cpack -G DEB`) puts where: the programs, the demo
# disk, the manuals, the desktop entry with its icon and metainfo, the shell completions and
# the licences. The installed musicdisk plays the installed demo with -C <datadir>/musicdisk/demo.
include(GNUInstallDirs)

install(TARGETS musicdisk modplay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/demo/CONFIG.KTZ ${PROJECT_SOURCE_DIR}/demo/INFO.ANS
              ${PROJECT_SOURCE_DIR}/demo/DEMO.XM
        DESTINATION ${CMAKE_INSTALL_DATADIR}/musicdisk/demo)

# The manuals and the desktop entry name the demo's folder under the prefix given at install
# time (--prefix, or the package's /usr), so they are written then, each install in a folder of
# its own (two may run at once), and the manuals packed as man finds them.
function(musicdisk_install_configured source destination)
  cmake_parse_arguments(ARG "GZIP" "" "" ${ARGN})
  get_filename_component(name "${source}" NAME_WLE)
  set(pack "")
  if(ARG_GZIP)
    set(pack "
      execute_process(COMMAND gzip -9nf \"\${written}\" COMMAND_ERROR_IS_FATAL ANY)
      set(written \"\${written}.gz\")")
  endif()
  install(CODE "
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(MUSICDISK_DEMO_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/musicdisk/demo\")
    string(MD5 key \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(written \"${PROJECT_BINARY_DIR}/configured/\${key}/${name}\")
    configure_file(\"${source}\" \"\${written}\" @ONLY)${pack}
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\" TYPE FILE FILES
         \"\${written}\")")
endfunction()
foreach(page musicdisk modplay)
  musicdisk_install_configured(${PROJECT_SOURCE_DIR}/doc/${page}.1.in ${CMAKE_INSTALL_MANDIR}/man1
                               GZIP)
endforeach()
musicdisk_install_configured(${PROJECT_SOURCE_DIR}/dist/musicdisk.desktop.in
                             ${CMAKE_INSTALL_DATADIR}/applications)

# The metainfo names the version; the icons and the completions are made in the build.
configure_file(${PROJECT_SOURCE_DIR}/dist/musicdisk.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/desktop/${MUSICDISK_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/desktop/${MUSICDISK_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${MUSICDISK_ICON_SIZES})
  install(FILES ${PROJECT_BINARY_DIR}/desktop/icons/${size}/musicdisk.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/completions/bash/musicdisk
              ${PROJECT_BINARY_DIR}/completions/bash/modplay
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_BINARY_DIR}/completions/zsh/_musicdisk
              ${PROJECT_BINARY_DIR}/completions/zsh/_modplay
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# The licences: Debian's copyright file holds both, beside them as they stand; the changelog,
# packed, as Debian wants it.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.gz
                   COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/dist/changelog > ${PROJECT_BINARY_DIR}/doc/changelog.gz
                   DEPENDS ${PROJECT_SOURCE_DIR}/dist/changelog)
add_custom_target(changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/host/screen/fonts/OFL.txt
              ${PROJECT_SOURCE_DIR}/dist/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
              ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The pages the README links to, where its links find them.
file(GLOB pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.md)
install(FILES ${pages} ${PROJECT_SOURCE_DIR}/doc/screenshot.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)

# Everything the install takes from the build, without the tests and benchmarks: what ./run.sh
# builds, so that `cmake --install` and `cpack` work after it.
add_custom_target(installed DEPENDS musicdisk modplay icons completions changelog)
