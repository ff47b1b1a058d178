# kymocore is built from components, one static library each, so that a test
# links only the parts it exercises and a component's dependencies are explicit.
#
#   kymo_component(NAME SOURCES a.cpp b.cpp DEPS other ...)
#   kymo_test(NAME SOURCES t.cpp DEPS component ... [NEEDS_KYMO])

function(kymo_component name)
  cmake_parse_arguments(K "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT K_SOURCES)
    # A component whose sources are not written yet still links.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "")
    set(K_SOURCES ${empty})
  endif()
  add_library(kymocore_${name} STATIC ${K_SOURCES})
  target_include_directories(kymocore_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_features(kymocore_${name} PUBLIC cxx_std_20)
  foreach(dep IN LISTS K_DEPS)
    target_link_libraries(kymocore_${name} PUBLIC kymocore_${dep})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KYMO_COMPONENTS kymocore_${name})
endfunction()

# Sources of the current directory matching the given globs.
function(kymo_glob out)
  set(files)
  foreach(pattern IN LISTS ARGN)
    file(GLOB matched CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    list(APPEND files ${matched})
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(kymo_test name)
  cmake_parse_arguments(K "NEEDS_KYMO" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${K_SOURCES})
  foreach(dep IN LISTS K_DEPS)
    target_link_libraries(${name} PRIVATE kymocore_${dep})
  endforeach()
  target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
      KYMO_SHARED_ABF_DIR="${KYMO_SHARED_DIR}/abf"
      KYMO_SHARED_ABF2_DIR="${KYMO_SHARED_DIR}/abf2"
      KYMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(K_NEEDS_KYMO)
    add_dependencies(${name} kymo)
    target_compile_definitions(${name} PRIVATE KYMO_BIN="$<TARGET_FILE:kymo>")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endfunction()
