# Registers the cases of skip_cases.cpp and stand-ins for Vitest as the real tests are registered
# (per suite, per case, Vitest files), runs them with CTest, and checks what CTest reports for each:
# a test whose cases all skipped, or that ran no case, reads "Skipped", never "Passed"; a failure is
# never hidden by a skip; a program ended by one of its cases fails, also where no exit handler runs
# and where the end asks for the skipped status; with CI=true every skip and
# every run of no case fails, and a helper role, a disabled case its parent runs, is no test of its
# own (the count of tests CTest ran shows it).
#   cmake -DSOURCE_DIR=<source> -DSKIP_CASES=<built skip_cases> -DWORK=<scratch folder>
#         -DCTEST=<ctest> -P check_skips.cmake
foreach(required IN ITEMS SOURCE_DIR SKIP_CASES WORK CTEST)
  if(NOT ${required})
    message(FATAL_ERROR "check_skips: ${required} is not set")
  endif()
endforeach()

# Test, then what CTest reports for it without CI and with CI=true.
set(expected
  "EverySkipped"                 Skipped Failed
  "SomeSkipped"                  Passed  Failed
  "SkipClaimedIntended"          Skipped Failed
  "SkippedAndFailed"             Failed  Failed
  "AllPassed"                    Passed  Passed
  "EveryCaseDisabled"            Skipped Failed
  "HelperRole"                   Passed  Passed
  "EndsEarly"                    Failed  Failed
  "EndsAtOnce"                   Failed  Failed
  "EndsAtOnceAsSkipped"          Failed  Failed
  "DeathTestChild"               Passed  Passed
  "ForkedChild"                  Passed  Passed
  "EverySkipped.First"           Skipped Failed
  "EverySkipped.Second"          Skipped Failed
  "SomeSkipped.Runs"             Passed  Passed
  "SomeSkipped.Skips"            Skipped Failed
  "SkipClaimedIntended.Skips"    Skipped Failed
  "SkippedAndFailed.Skips"       Skipped Failed
  "SkippedAndFailed.Fails"       Failed  Failed
  "AllPassed.Runs"               Passed  Passed
  "HelperRole.StartsItsHelper"   Passed  Passed
  "EndsEarly.Exits"              Failed  Failed
  "EndsEarly.QuickExits"         Failed  Failed
  "EndsEarly.RunsAfter"          Passed  Passed
  "EndsAtOnce.UnderscoreExits"   Failed  Failed
  "EndsAtOnce.CapitalExits"      Failed  Failed
  "EndsAtOnce.EndsTheThreadGroup" Failed Failed
  "EndsAtOnce.RunsAfter"         Passed  Passed
  "EndsAtOnceAsSkipped.UnderscoreExits" Failed Failed
  "EndsAtOnceAsSkipped.RunsAfter" Passed Passed
  "DeathTestChild.Forked"        Passed  Passed
  "DeathTestChild.StartedAgain"  Passed  Passed
  "ForkedChild.EndsAtOnce"       Passed  Passed
  "NoCaseMatches"                Skipped Failed
  "vitest_every-skipped"         Skipped Failed
  "vitest_some-skipped"          Passed  Failed
  "vitest_none-ran"              Skipped Failed
  "vitest_passed"                Passed  Passed
  "vitest_failed"                Failed  Failed)

file(REMOVE_RECURSE "${WORK}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/skips/project" -B "${WORK}"
    "-DVESSA_SOURCE_DIR=${SOURCE_DIR}" "-DSKIP_CASES=${SKIP_CASES}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "check_skips: configuring the scratch tree failed:\n${output}")
endif()

set(faults "")
foreach(ci IN ITEMS unset true)
  if(ci STREQUAL "unset")
    set(environment --unset=CI)
    set(column 1)
  else()
    set(environment CI=true)
    set(column 2)
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env ${environment} "${CTEST}" --test-dir "${WORK}" -j 4
    OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REPLACE "\n" ";" lines "${output}")
  set(reported "")
  foreach(line IN LISTS lines)
    if(line MATCHES "Test +#[0-9]+: ([^ ]+) [. ]*(\\*\\*\\*)?([A-Za-z]+)")
      list(APPEND reported "${CMAKE_MATCH_1}=${CMAKE_MATCH_3}")
    endif()
  endforeach()
  list(LENGTH expected length)
  math(EXPR last "${length} - 1")
  foreach(index RANGE 0 ${last} 3)
    list(GET expected ${index} test)
    math(EXPR at "${index} + ${column}")
    list(GET expected ${at} want)
    set(got "")
    foreach(entry IN LISTS reported)
      if(entry MATCHES "^(.*)=(.*)$" AND CMAKE_MATCH_1 STREQUAL test)
        set(got "${CMAKE_MATCH_2}")
      endif()
    endforeach()
    if(NOT got STREQUAL want)
      string(APPEND faults "\n  CI ${ci}: ${test} reported '${got}', expected '${want}'")
    endif()
  endforeach()
  list(LENGTH reported count)
  math(EXPR want_count "${length} / 3")
  if(NOT count EQUAL want_count)
    string(APPEND faults "\n  CI ${ci}: CTest ran ${count} tests, expected ${want_count}")
  endif()
  if(faults)
    string(APPEND faults "\nCTest's output (CI ${ci}):\n${output}")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "check_skips:${faults}")
endif()
message(STATUS "check_skips: every test reported as expected, with and without CI=true")
