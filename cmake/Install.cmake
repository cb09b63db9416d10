# Installation (cmake --install, honouring CMAKE_INSTALL_PREFIX and DESTDIR)
# and the Debian package (cpack -G DEB in the build folder).

# Whoever builds the package maintains it. Debian's own tools name the
# builder from DEBFULLNAME and DEBEMAIL; without them the package says
# plainly that nobody was named: a .invalid address reaches no one.
set(QUORBEL_UNNAMED_MAINTAINER "Unnamed local build <maintainer-not-set@quorbel.invalid>")
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(maintainer_default "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(maintainer_default ${QUORBEL_UNNAMED_MAINTAINER})
endif()
set(QUORBEL_MAINTAINER ${maintainer_default}
    CACHE STRING "Maintainer named in the Debian package: \"Name <mail address>\"")
if(QUORBEL_MAINTAINER STREQUAL QUORBEL_UNNAMED_MAINTAINER)
  message(STATUS "The Debian package names no maintainer; set QUORBEL_MAINTAINER "
                 "(or DEBFULLNAME and DEBEMAIL) to name one")
endif()
set(QUORBEL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quorbel)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS quorbel-pbxsim quorbel-call RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(QUORBEL_MAN_PAGES quorbel-pbxsim quorbel-call)
if(TARGET quorbel)
  install(TARGETS quorbel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${QUORBEL_DATA_DIR}/HttpStatus.html DESTINATION ${CMAKE_INSTALL_DATADIR}/quorbel)
  list(APPEND QUORBEL_MAN_PAGES quorbel)

  install(FILES ${packaging}/${QUORBEL_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${packaging}/${QUORBEL_APP_ID}.metainfo.xml.in
                 ${generated}/${QUORBEL_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${generated}/${QUORBEL_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  set(icons ${PROJECT_SOURCE_DIR}/res/icons)
  install(FILES ${icons}/quorbel.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${icons}/quorbel-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME quorbel.png)
  endforeach()
endif()

# Manual pages and the changelog, compressed as Debian wants them.
find_program(QUORBEL_GZIP gzip REQUIRED)
function(quorbel_gzip_file source target)
  add_custom_command(OUTPUT ${target}
                     COMMAND ${QUORBEL_GZIP} -9 -n -c ${source} > ${target}
                     DEPENDS ${source} VERBATIM)
endfunction()
foreach(page ${QUORBEL_MAN_PAGES})
  configure_file(${packaging}/${page}.1.in ${generated}/${page}.1 @ONLY)
  quorbel_gzip_file(${generated}/${page}.1 ${generated}/${page}.1.gz)
  list(APPEND QUORBEL_PACKAGING_FILES ${generated}/${page}.1.gz)
  install(FILES ${generated}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
quorbel_gzip_file(${generated}/changelog ${generated}/changelog.gz)
list(APPEND QUORBEL_PACKAGING_FILES ${generated}/changelog.gz)
configure_file(${packaging}/copyright.in ${generated}/copyright @ONLY)
install(FILES ${generated}/copyright ${generated}/changelog.gz DESTINATION ${QUORBEL_DOC_DIR})
add_custom_target(quorbel_packaging_files ALL DEPENDS ${QUORBEL_PACKAGING_FILES})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorbel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${QUORBEL_ORGANISATION})
set(CPACK_PACKAGE_CONTACT ${QUORBEL_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORBEL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The CAPI library is opened at run time, so dpkg-shlibdeps cannot see it;
# nor can it see Qt's German translations, which the program loads by name.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcapi20-3, qt6-translations-l10n")
# Without it Qt falls back to XWayland on a Wayland desktop.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "configure a telephone system over ISDN in its own web pages")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorbel places an ISDN data call to a telephone system (PBX) through the\n\
CAPI 2.0 library and, while the call stands, shows the PBX's own web\n\
configuration pages in its window. quorbel-call places the same call for a\n\
script and runs a command such as curl against those pages while it stands.\n\
quorbel-pbxsim simulates a telephone system behind a remote CAPI server, for\n\
trying the program without ISDN.")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
