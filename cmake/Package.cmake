# Debian package of the IDE and orvanta-cli:
#   cmake --build build --target package  ->  orvanta_<version>_<arch>.deb
# Everything the package holds comes from install() rules, so that
# `cmake --install` to a prefix gives the same tree.
include(GNUInstallDirs)

# The version is set once, in project(); code reads it from OrvantaVersion.h.
# The include path is added to every target at the end of configuration, so
# that targets need not know about it wherever they are defined.
configure_file(${CMAKE_CURRENT_LIST_DIR}/OrvantaVersion.h.in
  ${PROJECT_BINARY_DIR}/generated/OrvantaVersion.h @ONLY)
function(orvanta_add_version_header dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_include_directories(${t} PRIVATE ${PROJECT_BINARY_DIR}/generated)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    orvanta_add_version_header(${sub})
  endforeach()
endfunction()
orvanta_add_version_header(${PROJECT_SOURCE_DIR})

set(ORVANTA_PACKAGE_MAINTAINER "Orvanta maintainers <maintainers@orvanta.invalid>"
  CACHE STRING "Maintainer field of the Debian package: Name <address>")
set(ORVANTA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/orvanta)

# Manual pages and the changelog, gzipped as Debian expects (-n: no name or
# time stamp in the header, so that builds are reproducible).
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(ORVANTA_MAN_PAGES orvanta-cli)
if(TARGET orvanta)
  list(APPEND ORVANTA_MAN_PAGES orvanta)
endif()
set(gzipped)
foreach(page ${ORVANTA_MAN_PAGES})
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
  list(APPEND gzipped ${PROJECT_BINARY_DIR}/man/${page}.1)
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
list(APPEND gzipped ${PROJECT_BINARY_DIR}/packaging/changelog)
set(gzip_outputs)
foreach(f ${gzipped})
  add_custom_command(OUTPUT ${f}.gz
    COMMAND ${GZIP_EXECUTABLE} -9nkf ${f}
    DEPENDS ${f} VERBATIM)
  list(APPEND gzip_outputs ${f}.gz)
endforeach()
add_custom_target(orvanta_gzipped_docs ALL DEPENDS ${gzip_outputs})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${ORVANTA_DOC_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${ORVANTA_DOC_DIR}/examples
  FILES_MATCHING PATTERN "*.85")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "development environment for Intel 8085 assembly")
# CPack puts the summary on the first line; this is the extended text.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Write a program in the multi-document editor, assemble it straight into a
simulated 8085 and debug it in the simulator window: disassembly, memory,
registers, flags, stack and ports, stepping and breakpoints. Programs reach
the devices of a trainer kit: an LED display, a keypad, a beeper, serial
ports and a printer.
.
orvanta-cli assembles and runs programs without a display, for scripting
and grading.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANTA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from dpkg-shlibdeps; the Qt platform plugin is
# loaded at run time, so no library link names it. F1 opens the help page
# with xdg-open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET orvanta)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
endif()
include(CPack)

if(ORVANTA_BUILD_TESTS)
  # --version and --help answer without a display.
  set(check -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/tests/package/CheckInfoOption.cmake)
  add_test(NAME package.cli_version COMMAND ${CMAKE_COMMAND}
    -DPROGRAM=$<TARGET_FILE:orvanta-cli> -DARGUMENTS=--version -DEXPECT=version ${check})
  if(TARGET orvanta)
    add_test(NAME package.ide_version COMMAND ${CMAKE_COMMAND}
      -DPROGRAM=$<TARGET_FILE:orvanta> -DARGUMENTS=--version -DEXPECT=version ${check})
    add_test(NAME package.ide_version_after_file COMMAND ${CMAKE_COMMAND}
      -DPROGRAM=$<TARGET_FILE:orvanta> -DARGUMENTS=--no-splash|prog.85|--version -DEXPECT=version ${check})
    add_test(NAME package.ide_help COMMAND ${CMAKE_COMMAND}
      -DPROGRAM=$<TARGET_FILE:orvanta> -DARGUMENTS=--help -DEXPECT=help
      -DOPTIONS=FILE.85|--no-splash|--help|--version ${check})
  endif()
  # The package itself, for the normal build only: a sanitizer build is no
  # package anyone installs, and without the IDE the file list differs.
  if(TARGET orvanta AND ORVANTA_SANITIZE STREQUAL "")
    add_test(NAME package.contents COMMAND ${CMAKE_COMMAND}
      -DCPACK=${CMAKE_CPACK_COMMAND} -DCPACK_CONFIG=${PROJECT_BINARY_DIR}/CPackConfig.cmake
      -DWORK_DIR=${PROJECT_BINARY_DIR}/package-test -DVERSION=${PROJECT_VERSION}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/tests/package/PackageContents.cmake)
    set_tests_properties(package.contents PROPERTIES TIMEOUT 300)
  endif()
endif()
