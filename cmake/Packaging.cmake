# Installing and packaging: the program, its desktop entry (which declares the "quarn" link
# scheme), the AppStream metadata, the icons in every size, the manual page, and the copyright
# file and changelog a Debian package carries. Everything version-dependent is made from the
# project's version at build time.
include(GNUInstallDirs)

set(QUARN_PACKAGE_MAINTAINER "Quarn Desktop Maintainers <desktop@quarn.app>" CACHE STRING
    "The package's Maintainer: a name and an e-mail address")
set(QUARN_SCREENSHOT_URL "https://quarn.app/desktop/docs/offline-library.png" CACHE STRING
    "Where the README's screenshot (docs/offline-library.png) is published, for software centres")
if(NOT QUARN_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "QUARN_PACKAGE_MAINTAINER must be 'Name <address>', got '${QUARN_PACKAGE_MAINTAINER}'")
endif()
set(QUARN_HOMEPAGE "https://quarn.app")
set(QUARN_APP_ID com.velmor.quarn.desktop)
# The day PROJECT_VERSION was released; change the two together.
set(QUARN_RELEASE_DATE 2026-12-15)
execute_process(COMMAND date -u -R -d "${QUARN_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE QUARN_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# The copyright file's licence paragraph is LICENSE itself, below its copyright line, in the
# form of a control file's continuation lines.
file(STRINGS LICENSE QUARN_COPYRIGHT LIMIT_COUNT 1 REGEX "^Copyright ")
string(REGEX REPLACE "^Copyright (\\([cC]\\) )?" "" QUARN_COPYRIGHT "${QUARN_COPYRIGHT}")
file(READ LICENSE license)
string(REGEX REPLACE "^.*\nCopyright [^\n]*\n+" "" license "${license}")
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " QUARN_LICENSE_TEXT " ${license}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)

set(packaging "${CMAKE_CURRENT_BINARY_DIR}/packaging")
configure_file(packaging/${QUARN_APP_ID}.metainfo.xml.in "${packaging}/untranslated/${QUARN_APP_ID}.metainfo.xml" @ONLY)
# The desktop entry and the metadata carry every catalogue's translations (msgfmt reads po/LINGUAS).
file(GLOB catalogues "${PROJECT_SOURCE_DIR}/po/*.po")
add_custom_command(
  OUTPUT "${packaging}/${QUARN_APP_ID}.desktop"
  COMMAND "${MSGFMT}" --desktop --template "${PROJECT_SOURCE_DIR}/packaging/${QUARN_APP_ID}.desktop.in"
          -d "${PROJECT_SOURCE_DIR}/po" -o "${packaging}/${QUARN_APP_ID}.desktop"
  DEPENDS packaging/${QUARN_APP_ID}.desktop.in ${catalogues} po/LINGUAS VERBATIM)
add_custom_command(
  OUTPUT "${packaging}/${QUARN_APP_ID}.metainfo.xml"
  COMMAND "${MSGFMT}" --xml --template "${packaging}/untranslated/${QUARN_APP_ID}.metainfo.xml"
          -d "${PROJECT_SOURCE_DIR}/po" -o "${packaging}/${QUARN_APP_ID}.metainfo.xml"
  DEPENDS "${packaging}/untranslated/${QUARN_APP_ID}.metainfo.xml" ${catalogues} po/LINGUAS VERBATIM)
add_custom_target(translated_packaging ALL
  DEPENDS "${packaging}/${QUARN_APP_ID}.desktop" "${packaging}/${QUARN_APP_ID}.metainfo.xml")
configure_file(packaging/copyright.in "${packaging}/copyright" @ONLY)
configure_file(packaging/changelog.in "${packaging}/changelog" @ONLY)
configure_file(packaging/quarn-desktop.1.in "${packaging}/quarn-desktop.1" @ONLY)

# Compressed as Debian ships them: best compression, no name or time stamp, so a rebuild is identical.
find_program(GZIP gzip REQUIRED)
set(compressed "")
foreach(file changelog quarn-desktop.1)
  add_custom_command(
    OUTPUT "${packaging}/${file}.gz"
    COMMAND "${GZIP}" -9nfk "${packaging}/${file}"
    DEPENDS "${packaging}/${file}" VERBATIM)
  list(APPEND compressed "${packaging}/${file}.gz")
endforeach()

# Every icon size from the one drawing.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(QUARN_ICON_SIZES 16 24 32 48 64 128 256 512)
set(icons "")
foreach(size ${QUARN_ICON_SIZES})
  set(icon "${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/${QUARN_APP_ID}.png")
  add_custom_command(
    OUTPUT "${icon}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}"
    COMMAND "${RSVG_CONVERT}" --width ${size} --height ${size} --output "${icon}" "${PROJECT_SOURCE_DIR}/icons/icon.svg"
    DEPENDS icons/icon.svg VERBATIM)
  list(APPEND icons "${icon}")
  install(FILES "${icon}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(quarn_package_files ALL DEPENDS ${compressed} ${icons})
# The translated desktop entry and metadata are package files too.
add_dependencies(quarn_package_files translated_packaging)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS quarn-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped program also loses the compiler's identification notes, as the distribution's do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quarn-desktop\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")
install(FILES "${packaging}/${QUARN_APP_ID}.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${packaging}/${QUARN_APP_ID}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES icons/icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${QUARN_APP_ID}.svg)
install(FILES "${packaging}/quarn-desktop.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${packaging}/copyright" DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES "${packaging}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME quarn-desktop)
set(CPACK_PACKAGE_VENDOR "Quarn")
set(CPACK_PACKAGE_CONTACT "${QUARN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quarn desktop manga reader")
set(CPACK_PACKAGE_DESCRIPTION [[
Quarn Desktop shows the Quarn web app in a window of its own and gives it
what a web page cannot do by itself: it keeps the page and preview images
the app shows in an image cache on disk, saves whole manga into the
Downloads folder, and completes a sign-in finished in the web browser
through quarn:// links.

When the service cannot be reached, the window shows a library of the
manga saved earlier, so that reading goes on offline.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUARN_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Found at run time rather than linked: the folder opener, the system's root certificates, which the
# web view's TLS trusts, and the HTTP, TLS and archive libraries, opened when first needed.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, ca-certificates, libcurl4 (>= 7.88.1), libssl3 (>= 3.0.0), libarchive13 (>= 3.6.2)")
set(CPACK_STRIP_FILES ON)
include(CPack)
