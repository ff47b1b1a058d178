kymo_test(test_results_plot SOURCES ${CMAKE_CURRENT_LIST_DIR}/results_plot_test.cpp
    DEPS display)
