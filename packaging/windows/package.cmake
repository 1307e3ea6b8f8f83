# Stages orvanta.exe, the UI and the licence texts, then writes the zip and
# runs NSIS for the installer. Run by the package-windows target.
foreach(var VERSION EXE UI_DIR PACKAGING_DIR HTTPLIB_LICENSE WORK_DIR ZIP SETUP MAKENSIS APP_ID)
  if(NOT ${var})
    message(FATAL_ERROR "package.cmake needs ${var}")
  endif()
endforeach()

set(stage_name orvanta-${VERSION})
set(stage ${WORK_DIR}/${stage_name})
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${stage}/licences)

file(COPY ${EXE} DESTINATION ${stage})
if(STRIP)
  # Debug sections stay in the build folder's copy; the shipped one is lean.
  execute_process(COMMAND ${STRIP} --strip-debug ${stage}/orvanta.exe COMMAND_ERROR_IS_FATAL ANY)
endif()
file(COPY ${UI_DIR} DESTINATION ${stage})

file(COPY ${PACKAGING_DIR}/THIRD-PARTY.txt DESTINATION ${stage}/licences)
file(COPY_FILE ${HTTPLIB_LICENSE} ${stage}/licences/cpp-httplib-LICENSE.txt)
file(COPY_FILE /usr/share/doc/nlohmann-json3-dev/copyright
     ${stage}/licences/nlohmann-json-copyright.txt)
file(COPY_FILE /usr/share/doc/mingw-w64-x86-64-dev/copyright
     ${stage}/licences/mingw-w64-copyright.txt)
file(COPY_FILE /usr/share/doc/gcc-mingw-w64-base/copyright
     ${stage}/licences/gcc-runtime-copyright.txt)

file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${stage_name}
                WORKING_DIRECTORY ${WORK_DIR} COMMAND_ERROR_IS_FATAL ANY)

set(nsis_args -V2 -DVERSION=${VERSION} -DSTAGE=${stage} -DOUTFILE=${SETUP} -DAPP_ID=${APP_ID})
if(ICON AND EXISTS ${ICON})
  list(APPEND nsis_args -DICON=${ICON})
endif()
file(REMOVE ${SETUP})
execute_process(COMMAND ${MAKENSIS} ${nsis_args} ${PACKAGING_DIR}/orvanta.nsi
                COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Wrote ${ZIP}")
message(STATUS "Wrote ${SETUP}")
