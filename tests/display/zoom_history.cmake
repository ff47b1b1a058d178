kymo_test(test_zoom_history SOURCES ${CMAKE_CURRENT_LIST_DIR}/zoom_history_test.cpp
    DEPS display)
