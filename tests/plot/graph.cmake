kymo_test(test_graph SOURCES ${CMAKE_CURRENT_LIST_DIR}/graph_test.cpp DEPS plot)
kymo_test(test_label_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/label_layout_test.cpp DEPS plot)
