kymo_test(test_reader_real_files
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/reader_real_files_test.cpp
    DEPS recording analysis)
kymo_test(test_reader_synthetic
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/reader_synthetic_test.cpp
    DEPS recording analysis)
kymo_test(test_reader_epochs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/reader_epochs_test.cpp
    DEPS recording)
kymo_test(test_reader_cli
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/reader_cli_test.cpp
    DEPS platform NEEDS_KYMO)
kymo_test(test_reader_abf2_real_files
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/reader_abf2_real_files_test.cpp
    DEPS recording)
kymo_test(test_stimulus_waveform
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/stimulus_waveform_test.cpp
    DEPS recording)
kymo_test(test_stimulus_cli
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/stimulus_cli_test.cpp
    DEPS platform NEEDS_KYMO)
# A recording's SHA-256 from the reads of a run, in any order.
kymo_test(test_input_digest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_digest_test.cpp
    DEPS recording)
# A small recording read whole at its open reads as sweep by sweep.
kymo_test(test_whole_read
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/whole_read_test.cpp
    DEPS recording)
