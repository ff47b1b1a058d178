kymo_test(test_number_format SOURCES ${CMAKE_CURRENT_LIST_DIR}/number_format_test.cpp DEPS format)
