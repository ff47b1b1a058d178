kymo_test(test_arch SOURCES ${CMAKE_CURRENT_LIST_DIR}/layers_test.cpp)
