# The page's GL layer (src/web/gl.cpp) compiled natively against a recording
# stand-in for page.js: what it draws, its palette and its matrices, checked
# without a browser or an X server. The subset's own GL headers come first,
# before the system's. The layer is code under test, built on its own so
# that it keeps the build type's optimizer, not the test program's -O0.
add_library(web_layer_gl STATIC ${PROJECT_SOURCE_DIR}/src/web/gl.cpp)
target_include_directories(web_layer_gl BEFORE PUBLIC ${PROJECT_SOURCE_DIR}/src/web ${PROJECT_SOURCE_DIR}/src)
add_executable(web_layer_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/layer/layer_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/layer/recording_page.cpp)
target_link_libraries(web_layer_tests PRIVATE web_layer_gl)
varnet_gtest_program(web_layer_tests)
gtest_discover_tests(web_layer_tests ${DISCOVERY})
