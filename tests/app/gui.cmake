# Tests of the desktop program: Qt-free rules with GoogleTest, windows and
# dialogs with QTest on the offscreen platform. Each test points HOME and
# XDG_CONFIG_HOME at a temporary folder, so the real configuration is never
# touched.
if(TARGET kymotrac_gui)
  find_package(Qt6 QUIET COMPONENTS Widgets Test)
endif()
if(TARGET kymotrac_gui AND TARGET Qt6::Test)
  kymo_test(test_gui_next_name SOURCES ${CMAKE_CURRENT_LIST_DIR}/next_name_test.cpp)
  target_sources(test_gui_next_name PRIVATE ${PROJECT_SOURCE_DIR}/src/app/gui/next_name.cpp)
  target_include_directories(test_gui_next_name PRIVATE ${PROJECT_SOURCE_DIR}/src)
  kymo_test(test_gui_repaint_pacer SOURCES ${CMAKE_CURRENT_LIST_DIR}/repaint_pacer_test.cpp)
  target_include_directories(test_gui_repaint_pacer PRIVATE ${PROJECT_SOURCE_DIR}/src)

  # Offscreen: no display is needed, and fonts come from fontconfig.
  set(kymo_qt_test_env "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1")
  foreach(name param_dialog dialog_fit dialog_exits param_files main_window preferences open_recordings qt_canvas
               desktop_run desktop_bad_input desktop_view desktop_outputs desktop_marks desktop_cursors desktop_look
               surface_picture)
    if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp)
      continue()
    endif()
    add_executable(test_gui_${name} ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/gui_test_support.cpp)
    set_target_properties(test_gui_${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(test_gui_${name} PRIVATE kymotrac_gui Qt6::Test)
    target_include_directories(test_gui_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(test_gui_${name} PRIVATE
        KYMO_SHARED_ABF_DIR="${KYMO_SHARED_DIR}/abf"
        KYMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_test(NAME test_gui_${name} COMMAND test_gui_${name})
    set_tests_properties(test_gui_${name} PROPERTIES ENVIRONMENT "${kymo_qt_test_env}")
  endforeach()
  # The desktop's files and results against kymo run's on the same recording.
  if(TARGET test_gui_desktop_outputs)
    add_dependencies(test_gui_desktop_outputs kymo)
    target_compile_definitions(test_gui_desktop_outputs PRIVATE
        KYMO_BIN="$<TARGET_FILE:kymo>"
        KYMO_SHARED_ABF2_DIR="${KYMO_SHARED_DIR}/abf2")
  endif()
  # The mouse-made half-width is compared with kymo run's table.
  if(TARGET test_gui_desktop_cursors)
    add_dependencies(test_gui_desktop_cursors kymo)
    target_compile_definitions(test_gui_desktop_cursors PRIVATE KYMO_BIN="$<TARGET_FILE:kymo>")
  endif()
endif()

# The user guide's screenshots (scripts/screenshots.sh); not a test.
if(TARGET kymotrac_gui AND TARGET Qt6::Test)
  add_executable(kymotrac_screenshots ${CMAKE_CURRENT_LIST_DIR}/screenshots_main.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/gui_test_support.cpp)
  target_link_libraries(kymotrac_screenshots PRIVATE kymotrac_gui Qt6::Test)
  target_include_directories(kymotrac_screenshots PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(kymotrac_screenshots PRIVATE
      KYMO_SHARED_ABF_DIR="${KYMO_SHARED_DIR}/abf")
endif()
