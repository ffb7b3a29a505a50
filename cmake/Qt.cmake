# The Qt IDE: orvanta_ui (simulator, editor, shell) and the orvanta executable.
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport Test)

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

orvanta_glob_sources(UI_SOURCES simulator editor shell)
list(FILTER UI_SOURCES EXCLUDE REGEX ".*/shell/main\\.cpp$")
file(GLOB UI_RESOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/res/*.qrc)
if(UI_SOURCES)
  add_library(orvanta_ui STATIC ${UI_SOURCES} ${UI_RESOURCES})
  target_include_directories(orvanta_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(orvanta_ui PUBLIC orvanta_core Qt6::Widgets Qt6::PrintSupport QScintilla::QScintilla)
endif()

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/shell/main.cpp)
  add_executable(orvanta shell/main.cpp)
  target_link_libraries(orvanta PRIVATE orvanta_ui)
  install(TARGETS orvanta RUNTIME DESTINATION bin)
endif()
