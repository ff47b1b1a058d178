kymo_test(test_atomic_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/atomic_file_test.cpp DEPS platform)
kymo_test(test_paths SOURCES ${CMAKE_CURRENT_LIST_DIR}/paths_test.cpp DEPS platform)
kymo_test(test_idle_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/idle_core_test.cpp DEPS platform)

kymo_test(test_sha256 SOURCES ${CMAKE_CURRENT_LIST_DIR}/sha256_test.cpp DEPS platform)
kymo_test(test_output_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/output_file_test.cpp DEPS platform)
