# The version and commit that `kymo --version` and the sidecars report.
# The commit is asked of git when the build is configured; a source tree
# without git (a release tarball) says "unknown" instead. A tree with changes
# not yet committed adds "-modified", so such a build never passes for the
# commit itself.
set(KYMO_COMMIT "unknown")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short=12 HEAD
                  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE commit_rc ERROR_QUIET)
  if(commit_rc EQUAL 0 AND commit)
    set(KYMO_COMMIT "${commit}")
    execute_process(COMMAND "${GIT_EXECUTABLE}" diff --quiet HEAD --
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    RESULT_VARIABLE dirty_rc ERROR_QUIET)
    if(dirty_rc EQUAL 1)
      string(APPEND KYMO_COMMIT "-modified")
    endif()
  endif()
endif()
set(KYMO_BUILD_INFO_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${PROJECT_SOURCE_DIR}/cmake/build_info.h.in"
               "${KYMO_BUILD_INFO_DIR}/kymo_build_info.h" @ONLY)
