# The Debian package: after a build, `cpack -G DEB` in the build folder (or `cpack -G DEB
# --config BUILD/CPackConfig.cmake`) makes musicdisk_VERSION_ARCH.deb of what `cmake --install`
# puts under /usr. The libraries the programs link are found by dpkg-shlibdeps; those they open
# at run time (host/dynlib) and the programs they run are not, so they are declared here, each
# with its reason, named by the package that holds them on the system that builds.
find_program(MUSICDISK_DPKG_QUERY dpkg-query)
if(NOT MUSICDISK_DPKG_QUERY)
  return()
endif()

# The package that holds FILE (a library's soname, or a program's path), in OUT; empty when no
# package on this system holds it.
function(musicdisk_package_holding file out)
  if(NOT IS_ABSOLUTE "${file}")
    set(file "*/${file}")
  endif()
  execute_process(COMMAND ${MUSICDISK_DPKG_QUERY} -S "${file}" OUTPUT_VARIABLE found
                  RESULT_VARIABLE failed ERROR_QUIET)
  set(package "")
  if(NOT failed)
    string(REGEX MATCH "^[^:, ]+" package "${found}")
  endif()
  set(${out} "${package}" PARENT_SCOPE)
endfunction()

# FFmpeg's libraries go by their major versions, those of the headers the program is built with.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MUSICDISK_AV QUIET libavformat libavcodec libavutil libswscale libswresample)
set(ffmpeg_sonames "")
foreach(lib avformat avcodec avutil swscale swresample)
  string(REGEX MATCH "^[0-9]+" major "${MUSICDISK_AV_lib${lib}_VERSION}")
  list(APPEND ffmpeg_sonames "lib${lib}.so.${major}")
endforeach()

# What each run-time need is for: the package's description says it too.
set(depends "")
set(recommends "")
set(needs_text "")
foreach(need
        "Depends|libSDL2-2.0.so.0|SDL2 for live sound and the window"
        "Recommends|libsndfile.so.1|libsndfile for FLAC renders"
        "Recommends|libarchive.so.13|libarchive for disks in LHA, RAR, 7z, tar, CAB and ISO images"
        "Recommends|${ffmpeg_sonames}|FFmpeg's libraries for video renders"
        "Recommends|/usr/bin/7zz|7-Zip's 7zz for ARJ members packed with methods 1 to 4")
  string(REPLACE "|" ";" parts "${need}")
  list(GET parts 0 field)
  list(GET parts -1 reason)
  list(REMOVE_AT parts 0 -1)
  set(packages "")
  foreach(file IN LISTS parts)
    musicdisk_package_holding("${file}" package)
    if(package)
      list(APPEND packages "${package}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  if(field STREQUAL "Depends")
    list(APPEND depends ${packages})
  else()
    list(APPEND recommends ${packages})
  endif()
  string(APPEND needs_text "\n${reason};")
endforeach()
string(REGEX REPLACE ";$" "." needs_text "${needs_text}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME musicdisk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# No person's name: the project keeps the package. The .invalid domain says that there is no
# address to write to (Debian's tools want one in the field).
set(CPACK_PACKAGE_CONTACT "the musicdisk project <maintainers@musicdisk.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS "${recommends}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "music disk player on an emulated PC with a Gravis UltraSound
musicdisk plays a music disk: it reads the disk's CONFIG.KTZ, plays the MOD,
S3M or XM module it names through an emulated Gravis UltraSound, shows the
ANSI information text on an emulated VGA colour text screen with smooth
scrolling, in a window or a terminal, and prints the credits at the end. A
disk plays from its folder or straight from its archive (ZIP of every PKZIP
method, ARJ, LHA and more). A session renders to sound files and videos.

modplay plays any MOD, S3M or XM module on the same emulated card, live with
a status display, or rendered to a file.

The programs open these only when a run needs them; SDL2 is a dependency,
the rest are recommended:${needs_text}")
include(CPack)
