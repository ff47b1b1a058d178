kymo_test(test_cursor_modes SOURCES ${CMAKE_CURRENT_LIST_DIR}/cursor_modes_test.cpp
    DEPS display)
