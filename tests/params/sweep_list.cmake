kymo_test(test_sweep_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/sweep_list_test.cpp DEPS params)
