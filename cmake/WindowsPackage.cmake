# The package-windows target: orvanta-<version>-windows-x64.zip (orvanta.exe,
# ui\, licences\) and the installer orvanta-<version>-setup.exe, both in the
# build folder. The work is done by packaging/windows/package.cmake.

find_program(ORVANTA_MAKENSIS makensis)
find_program(ORVANTA_MINGW_STRIP ${ORVANTA_MINGW_TRIPLET}-strip x86_64-w64-mingw32-strip)

# The program's identity on the desktop, which the installer's shortcuts
# carry: one value, the program's own (src/platform/desktop_notice.h).
file(STRINGS ${CMAKE_SOURCE_DIR}/src/platform/desktop_notice.h ORVANTA_APP_ID_LINE
     REGEX "kAppUserModelId = \"[^\"]+\"")
string(REGEX REPLACE ".*kAppUserModelId = \"([^\"]+)\".*" "\\1" ORVANTA_APP_USER_MODEL_ID
       "${ORVANTA_APP_ID_LINE}")
if(NOT ORVANTA_APP_USER_MODEL_ID MATCHES "^[A-Za-z0-9.]+$")
  message(FATAL_ERROR "no AppUserModelID found in src/platform/desktop_notice.h")
endif()

# The installer and uninstaller wear the program's own icon.
set(ORVANTA_APP_ICON ${CMAKE_SOURCE_DIR}/assets/orvanta.ico)

set(ORVANTA_PACKAGE_ZIP ${CMAKE_BINARY_DIR}/orvanta-${PROJECT_VERSION}-windows-x64.zip)
set(ORVANTA_PACKAGE_SETUP ${CMAKE_BINARY_DIR}/orvanta-${PROJECT_VERSION}-setup.exe)

add_custom_target(package-windows
  COMMAND ${CMAKE_COMMAND}
          -DVERSION=${PROJECT_VERSION}
          -DEXE=$<TARGET_FILE:orvanta>
          -DUI_DIR=${CMAKE_SOURCE_DIR}/ui
          -DPACKAGING_DIR=${CMAKE_SOURCE_DIR}/packaging/windows
          -DHTTPLIB_LICENSE=${ORVANTA_DEPS_DIR}/cpp-httplib-0.11.4/LICENSE
          -DICON=${ORVANTA_APP_ICON}
          -DAPP_ID=${ORVANTA_APP_USER_MODEL_ID}
          -DSTRIP=${ORVANTA_MINGW_STRIP}
          -DMAKENSIS=${ORVANTA_MAKENSIS}
          -DWORK_DIR=${CMAKE_BINARY_DIR}/package
          -DZIP=${ORVANTA_PACKAGE_ZIP}
          -DSETUP=${ORVANTA_PACKAGE_SETUP}
          -P ${CMAKE_SOURCE_DIR}/packaging/windows/package.cmake
  DEPENDS orvanta
  BYPRODUCTS ${ORVANTA_PACKAGE_ZIP} ${ORVANTA_PACKAGE_SETUP}
  COMMENT "Packaging orvanta.exe: the zip and the installer"
  VERBATIM)
