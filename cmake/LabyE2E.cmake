# Registers end-to-end suites of tests/e2e as CTest tests named PREFIX.e2e.SUITE, each run by
# Debian's own python3 against the built laby (LABY_EXE). The presets' test environments say
# how to run it (LABY_RUNNER) and on which platform (LABY_PLATFORM).
function(laby_add_e2e_suites prefix)
  find_program(LABY_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  foreach(suite IN LISTS ARGN)
    add_test(NAME ${prefix}e2e.${suite}
             COMMAND ${LABY_PYTHON} -m unittest discover -v -s ${PROJECT_SOURCE_DIR}/tests/e2e
                     -p ${suite}.py)
    set_tests_properties(${prefix}e2e.${suite} PROPERTIES
                         ENVIRONMENT "LABY_EXE=$<TARGET_FILE:laby>" TIMEOUT 1800)
  endforeach()
endfunction()
