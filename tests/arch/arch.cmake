kymo_test(test_arch SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_has_no_qt_test.cpp)
