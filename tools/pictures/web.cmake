# The picture program's page: the program's start-up and frame loop on the
# scripted clock, with the frames picked as the desktop picture program picks
# them, for the page's picture test and README's picture of the page.
# Included by src/web/CMakeLists.txt.
if(VARNET_PICTURES)
  set(PICTURES ${CMAKE_CURRENT_LIST_DIR})
  add_executable(varnet_pictures_page
    ${PICTURES}/web_main.cpp
    ${PICTURES}/scripted_clock.cpp
    ${PICTURES}/picks.cpp)
  target_link_libraries(varnet_pictures_page PRIVATE varnet_page_gl)
  varnet_page(varnet_pictures_page ${CMAKE_BINARY_DIR}/varnet-pictures.html)
  # The test and page_shot.py call the frame loop's step and the size from
  # the page; the later setting wins.
  target_link_options(varnet_pictures_page PRIVATE -sEXPORTED_FUNCTIONS=_main,_picturesNextFrame,_picturesReshape)
endif()
