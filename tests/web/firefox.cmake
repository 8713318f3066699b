# The page in Firefox ESR under an X server of its own, driven through
# WebDriver BiDi: it draws in pastel sheets, q ends it, nothing runs after.
# It takes seconds here; the timeout leaves room for Firefox's start and a
# software rasterizer on a loaded machine.
add_test(NAME web_firefox
         COMMAND ${XVFB} ${WEB_PYTHON} ${WEB_TESTS}/firefox_test.py ${VARNET_PAGE})
set_tests_properties(web_firefox PROPERTIES LABELS "web;x11" TIMEOUT 600)
