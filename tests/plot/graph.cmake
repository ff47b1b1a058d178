kymo_test(test_graph SOURCES ${CMAKE_CURRENT_LIST_DIR}/graph_test.cpp DEPS plot)
