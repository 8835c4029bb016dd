# Run by CTest at start-up (see GTestSuites.cmake): lists the executable's suites, when it is newer
# than the cached list, and adds one test per suite.
if(NOT EXISTS "${_vessa_exe}")
  add_test(vessa_suites_not_built "${_vessa_exe}")
  return()
endif()

if(NOT EXISTS "${_vessa_list}" OR "${_vessa_exe}" IS_NEWER_THAN "${_vessa_list}"
   OR "${_vessa_include}" IS_NEWER_THAN "${_vessa_list}" OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${_vessa_list}")
  execute_process(
    COMMAND "${_vessa_exe}" --gtest_list_tests
    WORKING_DIRECTORY "${_vessa_working_dir}"
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE status
    TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${_vessa_exe} failed (${status}):\n${listing}")
  endif()

  set(script "")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # Suite lines start in the first column and end with a dot; a parameterised suite carries a
    # comment after it ("Suite.  # TypeParam = int").
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "(^|/)DISABLED_")
        continue()
      endif()
      string(APPEND script
        "add_test([==[${suite}]==] [==[${_vessa_exe}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${_vessa_working_dir}]==]"
        " LABELS [==[${_vessa_labels}]==] ENVIRONMENT [==[${_vessa_environment}]==]"
        " PROCESSORS [==[${_vessa_processors}]==])\n")
    endif()
  endforeach()
  file(WRITE "${_vessa_list}" "${script}")
endif()

include("${_vessa_list}")
