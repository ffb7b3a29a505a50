# The Qt IDE: one library per Qt folder and the orvanta executable.
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport Svg Test)

# Debian ships no CMake package for QScintilla.
find_path(QSCINTILLA_INCLUDE_DIR Qsci/qsciscintilla.h
  PATHS /usr/include/${CMAKE_LIBRARY_ARCHITECTURE}/qt6 /usr/include/qt6
  REQUIRED)
find_library(QSCINTILLA_LIBRARY NAMES qscintilla2_qt6 REQUIRED)
add_library(QScintilla::QScintilla UNKNOWN IMPORTED)
set_target_properties(QScintilla::QScintilla PROPERTIES
  IMPORTED_LOCATION ${QSCINTILLA_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${QSCINTILLA_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS QSCINTILLA_DLL)

# One library per Qt folder, linked one way:
#   session  <-  simulator, editor (siblings)  <-  shell
# session holds what both sides share: the document, the channel between an
# editor view and its simulator window, message boxes, status bar, commands.
function(orvanta_qt_library name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  orvanta_glob_sources(srcs ${dir})
  list(FILTER srcs EXCLUDE REGEX ".*/main\\.cpp$")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

orvanta_qt_library(orvanta_session session
  LIBS orvanta_asm Qt6::Widgets Qt6::PrintSupport Qt6::Svg QScintilla::QScintilla)
# The pictures (res/icons) are drawn by session/Pictures.
target_sources(orvanta_session PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/res/icons/icons.qrc)
orvanta_qt_library(orvanta_simulator simulator LIBS orvanta_session)
orvanta_qt_library(orvanta_editor editor LIBS orvanta_session)
orvanta_qt_library(orvanta_shell shell LIBS orvanta_simulator orvanta_editor orvanta_grade)
file(GLOB UI_RESOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/res/*.qrc)
if(UI_RESOURCES)
  target_sources(orvanta_shell PRIVATE ${UI_RESOURCES})
endif()

# Everything of the IDE, for the program and the widget tests.
add_library(orvanta_ui INTERFACE)
target_link_libraries(orvanta_ui INTERFACE orvanta_shell)

# Caps Lock and Num Lock of the status bar are read from X11 where it exists.
find_package(X11)
if(X11_FOUND AND X11_Xkb_FOUND)
  target_link_libraries(orvanta_shell PRIVATE X11::X11)
  target_compile_definitions(orvanta_shell PRIVATE ORVANTA_HAVE_X11)
endif()

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/shell/main.cpp)
  include(GNUInstallDirs)
  add_executable(orvanta shell/main.cpp)
  target_link_libraries(orvanta PRIVATE orvanta_ui)

  # The help page lives in Help/ beside the program, in the build tree as
  # after installation, so that F1 finds it in both.
  file(GLOB ORVANTA_HELP_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/res/help/*)
  set(help_outputs)
  foreach(f ${ORVANTA_HELP_FILES})
    get_filename_component(name ${f} NAME)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/Help/${name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${CMAKE_CURRENT_BINARY_DIR}/Help/${name}
      DEPENDS ${f} VERBATIM)
    list(APPEND help_outputs ${CMAKE_CURRENT_BINARY_DIR}/Help/${name})
  endforeach()
  add_custom_target(orvanta_help ALL DEPENDS ${help_outputs})
  add_dependencies(orvanta orvanta_help)

  # The program and its Help folder go to libexec/orvanta; bin/orvanta is a
  # link to it (the program finds its folder through the link's target).
  set(ORVANTA_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/orvanta)
  install(TARGETS orvanta RUNTIME DESTINATION ${ORVANTA_PROGRAM_DIR})
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/res/help/ DESTINATION ${ORVANTA_PROGRAM_DIR}/Help)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK ../${ORVANTA_PROGRAM_DIR}/orvanta \"\${bin}/orvanta\" SYMBOLIC)
    message(STATUS \"Installing: \${bin}/orvanta -> ../${ORVANTA_PROGRAM_DIR}/orvanta\")")
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/res/orvanta.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/res/orvanta-mime.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME orvanta.xml)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/res/orvanta.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
