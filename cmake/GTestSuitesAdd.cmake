# Run by CTest at start-up (see GTestSuites.cmake): lists the executable's tests, when it is newer
# than the cached list, and adds one test per suite, or per case.
if(NOT EXISTS "${_vessa_exe}")
  add_test(vessa_suites_not_built "${_vessa_exe}")
  return()
endif()

if(NOT EXISTS "${_vessa_list}" OR "${_vessa_exe}" IS_NEWER_THAN "${_vessa_list}"
   OR "${_vessa_include}" IS_NEWER_THAN "${_vessa_list}" OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${_vessa_list}")
  set(filter_argument "")
  if(_vessa_filter)
    set(filter_argument "--gtest_filter=${_vessa_filter}")
  endif()
  execute_process(
    COMMAND "${_vessa_exe}" --gtest_list_tests ${filter_argument}
    WORKING_DIRECTORY "${_vessa_working_dir}"
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE status
    TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${_vessa_exe} failed (${status}):\n${listing}")
  endif()

  set(properties "")
  if(_vessa_slots)
    string(APPEND properties " RESOURCE_GROUPS [==[${_vessa_slots}]==]")
  endif()
  foreach(property IN LISTS _vessa_properties)
    string(APPEND properties " [==[${property}]==]")
  endforeach()
  set(script "")
  set(suite "")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # Suite lines start in the first column and end with a dot, case lines are indented; a
    # parameterised suite or case carries a comment after it ("Suite.  # TypeParam = int").
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "(^|/)DISABLED_")
        set(suite "")
        continue()
      endif()
      if(_vessa_per_case)
        continue()
      endif()
      set(name "${suite}")
      set(filter "${suite}.*")
    elseif(_vessa_per_case AND NOT suite STREQUAL "" AND line MATCHES "^  ([A-Za-z0-9_/]+)")
      set(name "${suite}.${CMAKE_MATCH_1}")
      set(filter "${name}")
      if(CMAKE_MATCH_1 MATCHES "^DISABLED_")
        continue()
      endif()
    else()
      continue()
    endif()
    string(APPEND script
      "add_test([==[${name}]==] [==[${_vessa_exe}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${_vessa_working_dir}]==]"
      " LABELS [==[${_vessa_labels}]==] ENVIRONMENT [==[${_vessa_environment}]==]"
      " SKIP_RETURN_CODE [==[${_vessa_skipped_status}]==]${properties})\n")
  endforeach()
  file(WRITE "${_vessa_list}" "${script}")
endif()

include("${_vessa_list}")
