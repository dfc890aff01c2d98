# cmake -DBIN=<build>/bin -DKESTRUN=<kestrun to pack> -DOUT=<dir> -DWORK=<scratch dir> -DVERSION=<x.y.z> [-DSTRIP=<strip>] -P make-launcher-package.cmake
#
# Packs the launcher update the way the operator ships one: the bootstrapper at the top and
# the version directory VERSION with kestrun and the files it runs with. 7za keeps the Unix
# modes, so the extracted programs run. Writes the update check's answer beside it.
find_program(SEVEN_ZA 7za REQUIRED)

set(name kestrun-${VERSION}.7z)
set(archive ${OUT}/files/launcher/${name})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/${VERSION} ${OUT}/files/launcher)

configure_file(${BIN}/launcher ${WORK}/launcher COPYONLY)
configure_file(${KESTRUN} ${WORK}/${VERSION}/kestrun COPYONLY)
foreach(file libwirelane.so libtallyhub.so taskkill wmic netsh)
  if(NOT EXISTS ${BIN}/${file})
    message(FATAL_ERROR "${BIN}/${file} is missing")
  endif()
  configure_file(${BIN}/${file} ${WORK}/${VERSION}/${file} COPYONLY)
endforeach()
# The package carries no debugging information: it is a third of the size, and packs faster.
if(STRIP)
  execute_process(COMMAND ${STRIP} --strip-debug ${WORK}/${VERSION}/kestrun RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip failed for kestrun: ${result}")
  endif()
endif()
if(IS_DIRECTORY ${BIN}/resource)
  file(COPY ${BIN}/resource DESTINATION ${WORK}/${VERSION})
endif()

file(REMOVE ${archive})
execute_process(COMMAND ${SEVEN_ZA} a -bd -mx=1 ${archive} launcher ${VERSION}
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "7za failed for ${archive}: ${result}")
endif()
file(REMOVE_RECURSE ${WORK})

file(MD5 ${archive} md5)
file(WRITE ${OUT}/launcher-update.json "{
  \"force_update\": true,
  \"update_content\": \"<b>Launcher ${VERSION}</b><br/>A newer launcher is ready.\",
  \"extra\": {\"url\": \"\${FILES}/launcher/${name}\", \"file_md5\": \"${md5}\"}
}
")
