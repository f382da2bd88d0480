# Installing Spindra as a Linux desktop program (binaries, desktop entry, AppStream metainfo,
# icons, man pages) and building its Debian package with CPack.
#
# One application id names the desktop file, the icon and the metainfo; the window hands the same
# id to QGuiApplication::setDesktopFileName so that docks and task bars match the running window
# with its desktop entry.
set(SPINDRA_APP_ID com.morvane.Spindra)
set(SPINDRA_RELEASE_DATE 2026-12-22)

set(spindra_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(spindra_generated_dir ${PROJECT_BINARY_DIR}/packaging)
set(spindra_icons_dir ${PROJECT_SOURCE_DIR}/resources/icons)

configure_file(${spindra_packaging_dir}/${SPINDRA_APP_ID}.metainfo.xml.in
  ${spindra_generated_dir}/${SPINDRA_APP_ID}.metainfo.xml @ONLY)

install(FILES ${spindra_packaging_dir}/${SPINDRA_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${spindra_generated_dir}/${SPINDRA_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64)
  install(FILES ${spindra_icons_dir}/${size}x${size}/${SPINDRA_APP_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${spindra_icons_dir}/${SPINDRA_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Man pages are installed gzip-compressed, as Debian expects them; -n keeps the build
# reproducible (no name or time stamp in the archive).
find_program(SPINDRA_GZIP gzip)
set(spindra_man_pages)
foreach(page spindra spindra-cli)
  set(page_file ${spindra_generated_dir}/${page}.1)
  configure_file(${spindra_packaging_dir}/${page}.1.in ${page_file} @ONLY)
  if(SPINDRA_GZIP)
    add_custom_command(OUTPUT ${page_file}.gz
      COMMAND ${SPINDRA_GZIP} -9 -n -k -f ${page_file}
      DEPENDS ${page_file} VERBATIM)
    list(APPEND spindra_man_pages ${page_file}.gz)
  else()
    list(APPEND spindra_man_pages ${page_file})
  endif()
endforeach()
add_custom_target(spindra_man_pages ALL DEPENDS ${spindra_man_pages})
install(FILES ${spindra_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package. dpkg-shlibdeps (package dpkg-dev) finds the libraries the binaries link;
# the Qt platform plugins are loaded at run time, so no linker dependency names them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME spindra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Morvane)
set(CPACK_PACKAGE_CONTACT Morvane)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn pictures by any angle")
set(CPACK_PACKAGE_DESCRIPTION
"Spindra opens one BMP, GIF, JPEG, PNG or TIFF picture and turns it by any
angle: in steps from the menu or the keyboard, by typing an angle, or by
dragging on the picture. Every rendering is computed afresh from the untouched
picture, so turning back and forth never loses anything. The result is saved
in any of the five formats with its resolution, its metadata (EXIF, XMP, IPTC)
and its colour profile; a JPEG turned by quarter turns is turned losslessly.

The package also holds spindra-cli, which opens, turns and saves pictures
from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER Morvane)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps finds these too; named here so that the metadata, lossless JPEG and colour
# libraries are there whatever the build links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libexiv2-27, libturbojpeg0, liblcms2-2")
if(TARGET spindra)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, qt6-qpa-plugins")
  # The window speaks Japanese in a Japanese locale, and the fonts Qt's packages bring
  # (DejaVu) cover no Japanese: without one of these its menus show empty boxes. Recommends,
  # which apt installs by default, because no one else needs them; the small Japanese-only
  # font is the first choice.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic")
endif()
include(CPack)

# These run after the build: they install the finished tree into a temporary prefix and
# package it, so they see exactly what a user gets.
if(SPINDRA_BUILD_TESTS)
  set(spindra_with_gui $<IF:$<TARGET_EXISTS:spindra>,1,0>)
  foreach(check install:DesktopFilesValidate deb:DebianPackage)
    string(REPLACE ":" ";" check ${check})
    list(GET check 0 script)
    list(GET check 1 name)
    add_test(NAME install.${name}
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/check-${script}.sh
        ${PROJECT_BINARY_DIR} ${PROJECT_VERSION} ${SPINDRA_APP_ID} ${spindra_with_gui})
    set_tests_properties(install.${name} PROPERTIES
      ENVIRONMENT "CMAKE=${CMAKE_COMMAND};CPACK=${CMAKE_CPACK_COMMAND}")
  endforeach()
endif()
