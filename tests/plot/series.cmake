kymo_test(test_series SOURCES ${CMAKE_CURRENT_LIST_DIR}/series_test.cpp DEPS plot)
