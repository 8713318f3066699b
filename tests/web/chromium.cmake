# The page's tests in Chromium's headless shell, driven through its DevTools
# protocol by page_test.py: one entry a case, so that they run side by side.
# The shell needs no X server. A case takes seconds on an idle machine; the
# timeout leaves room for a loaded one, where the software rasterizer may
# draw only a few frames a second.
set(VARNET_CHROMIUM_CASES draws served keys resize resize_ratio lost hidden nowebgl)
foreach(case ${VARNET_CHROMIUM_CASES})
  add_test(NAME web_chromium_${case}
           COMMAND ${WEB_PYTHON} ${WEB_TESTS}/page_test.py ${case} ${VARNET_PAGE})
  set_tests_properties(web_chromium_${case} PROPERTIES LABELS "web;chromium" TIMEOUT 300)
endforeach()
