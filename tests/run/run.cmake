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

kymo_test(test_sweep_pipeline
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sweep_pipeline_test.cpp
  DEPS run)

kymo_test(test_run_plan
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_plan_test.cpp
  DEPS run)

# kymo run over folders, manifests and shares; name templates, collisions,
# the summary of failures, sidecars, long tables and kymo table merge.
kymo_test(test_run_batch
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_batch_test.cpp
  DEPS platform
  NEEDS_KYMO)

# The shared recordings through one run, the Snakemake workflow of
# docs/examples and a loop of --manifest --index: one table. Skipped where
# snakemake is not installed (KYMO_WITH_SNAKEMAKE=1 scripts/install-deps.sh).
add_test(NAME workflow_three_ways
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/workflow_test.sh $<TARGET_FILE:kymo> ${PROJECT_SOURCE_DIR}
          ${KYMO_SHARED_DIR}/abf)
set_tests_properties(workflow_three_ways PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)

# Gap-free recordings run with the sweeps their header read shows.
kymo_test(test_gap_free_run
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gap_free_run_test.cpp
  DEPS run)

# Outputs that never destroy data, exit statuses that mean what they say, as
# the superuser and as an ordinary user.
kymo_test(test_output_safety
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/output_safety_cli_test.cpp
  DEPS run
  NEEDS_KYMO)

# The recording's SHA-256 taken from the run's own reads.
kymo_test(test_input_digest_run
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_digest_run_test.cpp
  DEPS run)
