# How a test tells CTest that it skipped: it ends with VESSA_TEST_SKIPPED_STATUS, every test's
# SKIP_RETURN_CODE. A test whose cases all skipped has not passed, and reads "Skipped". The gtest
# executables' main (tests/main/main.cpp) and scripts/run-vitest.sh end so, also when no case ran;
# with CI=true, where every prerequisite is installed, they fail a run in which a case skipped or no
# case ran instead.
set(VESSA_TEST_SKIPPED_STATUS 77)

set(_vessa_run_vitest "${CMAKE_CURRENT_LIST_DIR}/../scripts/run-vitest.sh")

#   vessa_add_vitest_test(<name> WORKING_DIRECTORY <dir> COMMAND <vitest command>...)
# The command is Vitest's (as `npm run --silent test --`): scripts/run-vitest.sh adds its reporters.
function(vessa_add_vitest_test name)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "COMMAND" ${ARGN})
  cmake_path(ABSOLUTE_PATH _vessa_run_vitest NORMALIZE OUTPUT_VARIABLE runner)
  add_test(NAME ${name} COMMAND ${runner} ${ARG_COMMAND} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${VESSA_TEST_SKIPPED_STATUS})
endfunction()
