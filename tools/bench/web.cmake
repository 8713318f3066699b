# The benchmark's page (included by src/web/CMakeLists.txt): the program on
# the picture program's scripted clock, without its main loop.
if(VARNET_BENCH)
  add_executable(varnet_bench_page ${VARNET_ROOT}/tools/bench/web_main.cpp
    ${VARNET_ROOT}/tools/pictures/scripted_clock.cpp)
  target_link_libraries(varnet_bench_page PRIVATE varnet_page_gl)
  varnet_page(varnet_bench_page ${CMAKE_BINARY_DIR}/varnet-bench.html)
endif()
