kymo_test(test_axis SOURCES ${CMAKE_CURRENT_LIST_DIR}/axis_test.cpp DEPS plot)
