# kymo synth end to end: byte-equal to the library, read back, bad command lines.
kymo_test(test_synth_command
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/synth_cli_test.cpp
  DEPS recording
  NEEDS_KYMO)
