# The analysis numerics: measurement primitives, cursor and event measurements,
# spike detection, averaging and picking, noise.
kymo_test(test_measure
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/measure_primitives_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/event_measure_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sweep_views_test.cpp
  DEPS analysis)

kymo_test(test_spike_detect
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/spike_detect_test.cpp
  DEPS analysis)

kymo_test(test_averaging
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/averaging_test.cpp
  DEPS analysis)

kymo_test(test_noise
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/noise_test.cpp
  DEPS analysis)

kymo_test(test_measure_real_files
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/measure_real_files_test.cpp
  DEPS analysis)
# Curve fits: agreement with scipy, interval coverage, refused data.
kymo_test(test_curve_fit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/curve_fit_test.cpp
  DEPS analysis)
