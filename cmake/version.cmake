# varnet's version, written in one place only: the project() line of the top
# CMakeLists.txt. The projects built apart from it (the page's, the Windows
# program's) include this file for VARNET_VERSION; the scripts run it,
#   cmake -P cmake/version.cmake
# which prints the version alone on stdout.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt VARNET_PROJECT_LINE
     REGEX "^project\\(varnet VERSION [0-9]+\\.[0-9]+(\\.[0-9]+)? ")
if(NOT VARNET_PROJECT_LINE MATCHES "^project\\(varnet VERSION ([0-9]+)\\.([0-9]+)(\\.([0-9]+))? ")
  message(FATAL_ERROR "no project(varnet VERSION X.Y ...) line in ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt")
endif()
set(VARNET_VERSION_MAJOR ${CMAKE_MATCH_1})
set(VARNET_VERSION_MINOR ${CMAKE_MATCH_2})
set(VARNET_VERSION_PATCH ${CMAKE_MATCH_4})
set(VARNET_VERSION ${VARNET_VERSION_MAJOR}.${VARNET_VERSION_MINOR})
if(VARNET_VERSION_PATCH MATCHES "^[0-9]+$")
  string(APPEND VARNET_VERSION .${VARNET_VERSION_PATCH})
endif()
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${VARNET_VERSION})
else()
  # A new version configures the project again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt)
endif()
