# Builds the Debian package into WORK_DIR from the build tree's CPack
# configuration and checks what it holds: the file list, the dependencies
# found by dpkg-shlibdeps, and, unpacked in WORK_DIR, that orvanta-cli runs an
# installed example and that the IDE's link leads to a folder with Help/.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL "0")
    message(FATAL_ERROR "${ARGN}: exit ${rc}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(dpkg --print-architecture)
string(STRIP "${out}" arch)
run(${CPACK} --config ${CPACK_CONFIG} -B ${WORK_DIR})
set(deb ${WORK_DIR}/orvanta_${VERSION}_${arch}.deb)
if(NOT EXISTS ${deb})
  message(FATAL_ERROR "no ${deb}")
endif()

run(dpkg-deb -c ${deb})
set(listing "${out}")
set(expected
  "./usr/bin/orvanta -> ../libexec/orvanta/orvanta"
  ./usr/bin/orvanta-cli
  ./usr/libexec/orvanta/orvanta
  ./usr/libexec/orvanta/Help/index.html
  ./usr/share/applications/orvanta.desktop
  ./usr/share/mime/packages/orvanta.xml
  ./usr/share/icons/hicolor/scalable/apps/orvanta.svg
  ./usr/share/man/man1/orvanta.1.gz
  ./usr/share/man/man1/orvanta-cli.1.gz
  ./usr/share/doc/orvanta/copyright
  ./usr/share/doc/orvanta/changelog.gz)
file(GLOB examples RELATIVE ${SOURCE_DIR}/examples ${SOURCE_DIR}/examples/*.85)
foreach(e ${examples})
  list(APPEND expected ./usr/share/doc/orvanta/examples/${e})
endforeach()
foreach(path ${expected})
  string(FIND "${listing}" " ${path}\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "the package lacks ${path}:\n${listing}")
  endif()
endforeach()
# Nothing outside the program's own places (no static libraries, headers or
# /usr/local paths from a stray install rule).
string(REPLACE "\n" ";" lines "${listing}")
foreach(line ${lines})
  if(line AND NOT line MATCHES " \\./usr/(bin/|libexec/(orvanta/.*)?$|share/|$)")
    message(FATAL_ERROR "unexpected entry in the package: ${line}")
  endif()
endforeach()

run(dpkg-deb -f ${deb} Depends)
foreach(dep libqt6widgets6 libqt6printsupport6 libqscintilla2-qt6 libasound2 qt6-qpa-plugins)
  string(FIND "${out}" "${dep}" at)
  if(at LESS 0)
    message(FATAL_ERROR "Depends lacks ${dep}: ${out}")
  endif()
endforeach()

set(root ${WORK_DIR}/root)
run(dpkg-deb -x ${deb} ${root})
execute_process(COMMAND ${root}/usr/bin/orvanta-cli run --no-delay --json
    ${root}/usr/share/doc/orvanta/examples/sum.85
  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL "0" OR NOT out MATCHES "\"stop\": {\"kind\": 0")
  message(FATAL_ERROR "installed orvanta-cli on sum.85: exit ${rc}\n${out}\n${err}")
endif()
# F1 opens Help/index.html in the folder of the program the link leads to.
file(REAL_PATH ${root}/usr/bin/orvanta program)
get_filename_component(program_dir ${program} DIRECTORY)
if(NOT program_dir STREQUAL "${root}/usr/libexec/orvanta" OR NOT EXISTS ${program_dir}/Help/index.html)
  message(FATAL_ERROR "usr/bin/orvanta leads to ${program}, without Help/index.html beside it")
endif()
foreach(page orvanta orvanta-cli)
  run(gzip -dc ${root}/usr/share/man/man1/${page}.1.gz)
  if(NOT out MATCHES "^\\.TH ORVANTA[^\n]* \"Orvanta ${VERSION}\"")
    message(FATAL_ERROR "${page}.1.gz is not a manual page of this version: ${out}")
  endif()
endforeach()
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  run(${DESKTOP_FILE_VALIDATE} ${root}/usr/share/applications/orvanta.desktop)
endif()
