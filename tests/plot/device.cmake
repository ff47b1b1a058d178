kymo_test(test_plot_device SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/polyline_reduction_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/text_metrics_test.cpp DEPS plot)
kymo_test(test_plot_writers SOURCES ${CMAKE_CURRENT_LIST_DIR}/hpgl_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/cgm_test.cpp DEPS plot)
kymo_test(test_svg_canvas SOURCES ${CMAKE_CURRENT_LIST_DIR}/svg_canvas_test.cpp DEPS plot)
kymo_test(test_plot_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_files_test.cpp DEPS plot)
