kymo_test(test_sample_scan SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample_scan_test.cpp DEPS plot)
