# Collects the C++ sources (.cpp, .h) of the given folders, so that adding a
# file to a layer needs no edit here.
function(orvanta_glob_sources out)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# One static library per plain folder: orvanta_<folder> from the sources of
# <folder>/, linked PUBLIC to the libraries of the folders named after USES
# (the folders it may include, all below it) and to the external targets
# after LIBS. scripts/check-layers.sh checks the includes against the same
# order.
function(orvanta_add_folder_library folder)
  cmake_parse_arguments(ARG "" "" "USES;LIBS" ${ARGN})
  orvanta_glob_sources(sources ${folder})
  add_library(orvanta_${folder} STATIC ${sources})
  target_include_directories(orvanta_${folder} PUBLIC ${PROJECT_SOURCE_DIR})
  set(deps)
  foreach(used ${ARG_USES})
    list(APPEND deps orvanta_${used})
  endforeach()
  target_link_libraries(orvanta_${folder} PUBLIC ${deps} ${ARG_LIBS})
endfunction()

# One GoogleTest executable per test folder; every test gets a timeout.
function(orvanta_add_test_folder name dir)
  cmake_parse_arguments(ARG "OWN_MAIN" "TIMEOUT" "LIBS;ENV" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(NOT srcs)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    ORVANTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVANTA_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${dir}"
    ORVANTA_CLI_PATH="$<TARGET_FILE:orvanta-cli>")
  add_dependencies(${name} orvanta-cli)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENV}")
endfunction()
