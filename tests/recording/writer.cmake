# Recordings we write: the ABF writer, synthetic recordings, appended sweeps,
# and appends killed at random moments.
kymo_test(test_abf_writer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/abf_writer_test.cpp ${CMAKE_CURRENT_LIST_DIR}/abf_synth_test.cpp
  DEPS recording)

kymo_test(test_append_sweep
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/append_sweep_test.cpp
  DEPS recording)

# The kill test starts append_loop_helper and kills it at random moments.
add_executable(append_loop_helper ${CMAKE_CURRENT_LIST_DIR}/append_loop_helper.cpp)
target_link_libraries(append_loop_helper PRIVATE kymocore_recording)
target_include_directories(append_loop_helper PRIVATE ${CMAKE_CURRENT_LIST_DIR})
kymo_test(test_append_kill
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/append_kill_test.cpp
  DEPS recording)
add_dependencies(test_append_kill append_loop_helper)
target_compile_definitions(test_append_kill PRIVATE APPEND_LOOP_HELPER="$<TARGET_FILE:append_loop_helper>")

kymo_test(test_abf2_files
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/abf2_files_test.cpp
  DEPS recording)

kymo_test(test_append_abf2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/append_abf2_test.cpp
  DEPS recording)

# What other readers rely on in files we write and append to.
kymo_test(test_written_layout
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/written_layout_test.cpp
  DEPS recording)
