# Registers one CTest test per gtest suite of an executable, each running `--gtest_filter=Suite.*`.
#
# gtest_discover_tests makes one process per test case. The sanitizer builds start slowly (the
# loader relocates GTK and WebKit, LeakSanitizer scans the globals at exit), so for hundreds of short
# unit tests the start-up cost dominated the run. A suite per process keeps failures easy to place
# and runs suites in parallel, at a fraction of the starts.
#
# The suites are listed when CTest starts, from the built executable (as PRE_TEST discovery does),
# and the list is cached beside it until the executable or the test properties change.
#
#   vessa_discover_test_suites(<target> LABELS <label>... ENVIRONMENT <VAR=value>... [PROCESSORS <n>])

set(_vessa_suites_script "${CMAKE_CURRENT_LIST_DIR}/GTestSuitesAdd.cmake")

function(vessa_discover_test_suites target)
  cmake_parse_arguments(ARG "" "PROCESSORS" "LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_PROCESSORS)
    set(ARG_PROCESSORS 1)
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  # Values are passed through the generated file as bracket arguments, so no quoting can break.
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(_vessa_exe [==[$<TARGET_FILE:${target}>]==])
set(_vessa_list [==[${list_file}]==])
set(_vessa_include [==[${include_file}]==])
set(_vessa_labels [==[${ARG_LABELS}]==])
set(_vessa_environment [==[${ARG_ENVIRONMENT}]==])
set(_vessa_processors [==[${ARG_PROCESSORS}]==])
set(_vessa_working_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
include([==[${_vessa_suites_script}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
