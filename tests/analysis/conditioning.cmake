kymo_test(test_sweep_conditioning
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gaussian_filter_test.cpp
    DEPS analysis)
