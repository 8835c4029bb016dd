# Registers the CTest tests of a gtest executable: one per suite, each running
# `--gtest_filter=Suite.*`, or with PER_CASE one per test case (`Suite.Case`).
#
# gtest_discover_tests makes one process per test case. The sanitizer builds start slowly (the
# loader relocates GTK and WebKit, LeakSanitizer scans the globals at exit), so for hundreds of short
# unit tests the start-up cost dominated the run. A suite per process keeps failures easy to place
# and runs suites in parallel, at a fraction of the starts. The lab and desktop tests are long
# enough that a process per case costs nothing and places a failure exactly.
#
# The tests are listed when CTest starts, from the built executable (as PRE_TEST discovery does),
# and the list is cached beside it until the executable or the test properties change.
#
# A test whose cases all skipped reads "Skipped": the tests' main ends such a run with
# VESSA_TEST_SKIPPED_STATUS (tests/main/main.cpp), given here as the SKIP_RETURN_CODE. No output
# pattern is used: CTest lets a matching SKIP_REGULAR_EXPRESSION win over a failing exit status,
# and a suite's output shows "[  SKIPPED ]" whenever one of its cases skipped, failures or not.
#
#   vessa_discover_test_suites(<target> [PER_CASE] [PART <name>] [FILTER <gtest filter>]
#     LABELS <label>... ENVIRONMENT <VAR=value>... [SLOTS <resource groups>] [PROPERTIES <name> <value>...])
#
# SLOTS are the tests' RESOURCE_GROUPS (cmake/VessaTestSlots.cmake); without them a test draws on
# no pool. PART names the registration when one executable is registered more than once (with filters that
# split its tests).

include(VessaTestVerdicts)

set(_vessa_suites_script "${CMAKE_CURRENT_LIST_DIR}/GTestSuitesAdd.cmake")

function(vessa_discover_test_suites target)
  cmake_parse_arguments(ARG "PER_CASE" "SLOTS;PART;FILTER" "LABELS;ENVIRONMENT;PROPERTIES" ${ARGN})
  set(stem "${target}")
  if(ARG_PART)
    string(APPEND stem "_${ARG_PART}")
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${stem}_suites_include.cmake")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${stem}_suites.cmake")
  # Values are passed through the generated file as bracket arguments, so no quoting can break.
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(_vessa_exe [==[$<TARGET_FILE:${target}>]==])
set(_vessa_list [==[${list_file}]==])
set(_vessa_include [==[${include_file}]==])
set(_vessa_per_case [==[${ARG_PER_CASE}]==])
set(_vessa_filter [==[${ARG_FILTER}]==])
set(_vessa_labels [==[${ARG_LABELS}]==])
set(_vessa_environment [==[${ARG_ENVIRONMENT}]==])
set(_vessa_slots [==[${ARG_SLOTS}]==])
set(_vessa_properties [==[${ARG_PROPERTIES}]==])
set(_vessa_skipped_status [==[${VESSA_TEST_SKIPPED_STATUS}]==])
set(_vessa_working_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
include([==[${_vessa_suites_script}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
