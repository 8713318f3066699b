# debian/tests, the package's own test of the installed program, is well
# formed as autopkgtest's parser reads it; `make qa` runs it in a root of its
# own. Quick, and it makes no root: it only reads the files.
add_test(NAME debian_tests COMMAND ${here}/debian_tests.py ${CMAKE_SOURCE_DIR})
set_tests_properties(debian_tests PROPERTIES LABELS "package;quick")
