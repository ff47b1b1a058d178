# Recordings we write: the ABF writer, synthetic recordings, appended sweeps,
# and appends killed at random moments.
kymo_test(test_abf_writer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/abf_writer_test.cpp ${CMAKE_CURRENT_LIST_DIR}/abf_synth_test.cpp
  DEPS recording)

kymo_test(test_append_sweep
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/append_sweep_test.cpp
  DEPS recording)
