# kymo run end to end on synthetic recordings with known content, on the real
# recordings, and on bad input.
kymo_test(test_run_command
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_cli_test.cpp
  DEPS run
  NEEDS_KYMO)

kymo_test(test_run_status
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_status_test.cpp
  DEPS run)

kymo_test(test_run_recording
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_recording_test.cpp
  DEPS run)

kymo_test(test_results_table
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/results_table_test.cpp
  DEPS run)

kymo_test(test_sweep_halves
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sweep_halves_test.cpp
  DEPS run)

# Outputs that never destroy data, exit statuses that mean what they say, as
# the superuser and as an ordinary user.
kymo_test(test_output_safety
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/output_safety_cli_test.cpp
  DEPS run
  NEEDS_KYMO)
