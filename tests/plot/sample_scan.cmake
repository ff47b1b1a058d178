kymo_test(test_sample_scan SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample_scan_test.cpp DEPS plot)
# The same tests on the plain loops that targets without SSE use.
kymo_test(test_sample_scan_portable SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample_scan_test.cpp
          ${PROJECT_SOURCE_DIR}/src/plot/sample_scan.cpp)
target_include_directories(test_sample_scan_portable PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(test_sample_scan_portable PRIVATE KYMO_PORTABLE_SCANS)
