kymo_test(test_trace_display SOURCES ${CMAKE_CURRENT_LIST_DIR}/trace_display_test.cpp
    DEPS display)
