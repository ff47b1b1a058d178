kymo_test(test_results_plot SOURCES ${CMAKE_CURRENT_LIST_DIR}/results_plot_test.cpp
    DEPS display)
kymo_test(test_stimulus_axis SOURCES ${CMAKE_CURRENT_LIST_DIR}/stimulus_axis_test.cpp
    DEPS display)
