# kymo run's files read back: plot files rendered or walked by other readers,
# the sweep text file, and limits and totals as the run leaves them.
kymo_test(test_run_outputs SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_outputs_cli_test.cpp
          DEPS plot NEEDS_KYMO)
