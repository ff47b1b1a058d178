kymo_test(test_command_panel SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_panel_test.cpp
    DEPS display)
