# The page draws the desktop's pictures: the desktop picture program under an
# X server of its own writes its six frames, the page's picture program in
# Chromium's headless shell draws the same six, and they must be equal but
# for edge pixels. Only where the picture programs are built. About 30 s
# here, 45 s on 2 cores; the timeout leaves room for a loaded machine.
if(VARNET_PICTURES)
  add_test(NAME web_pictures
           COMMAND ${WEB_PYTHON} ${WEB_TESTS}/pictures_test.py ${XVFB} $<TARGET_FILE:varnet_pictures>
                   ${VARNET_PICTURES_PAGE})
  set_tests_properties(web_pictures PROPERTIES LABELS "web;x11;chromium" TIMEOUT 900 COST 35)
endif()
