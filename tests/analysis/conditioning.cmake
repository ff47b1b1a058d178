kymo_test(test_sweep_conditioning
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gaussian_filter_test.cpp
    DEPS analysis)
# The filter tests again on narrower vectors than the machine may have.
foreach(bits 256 128)
  kymo_test(test_sweep_conditioning_${bits}bit
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/gaussian_filter_test.cpp
              ${PROJECT_SOURCE_DIR}/src/analysis/gaussian_filter.cpp
      DEPS analysis)
  target_include_directories(test_sweep_conditioning_${bits}bit PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(test_sweep_conditioning_${bits}bit PRIVATE KYMO_FILTER_MAX_BITS=${bits})
  target_compile_options(test_sweep_conditioning_${bits}bit PRIVATE -ffp-contract=off)
endforeach()
