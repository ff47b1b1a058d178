kymo_test(test_graph_cli SOURCES ${CMAKE_CURRENT_LIST_DIR}/graph_cli_test.cpp DEPS plot NEEDS_KYMO)
