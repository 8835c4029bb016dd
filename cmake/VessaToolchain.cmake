# Compiler settings shared by every target of ours.

find_program(VESSA_CCACHE ccache)
if(VESSA_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${VESSA_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VESSA_CCACHE})
endif()

# The g++ check build wants g++'s errors and warnings, not a program: each file is compiled with
# -fsyntax-only and nothing is linked (cmake/syntax-only.sh). Tools the build itself runs are still
# built for real (vessa_host_tool).
option(VESSA_SYNTAX_ONLY "Compile for errors and warnings only, without objects or links" OFF)
if(VESSA_SYNTAX_ONLY)
  set(vessa_syntax_only "${CMAKE_CURRENT_LIST_DIR}/syntax-only.sh")
  set(CMAKE_CXX_COMPILER_LAUNCHER ${vessa_syntax_only} compile)
  if(VESSA_CCACHE)
    list(APPEND CMAKE_CXX_COMPILER_LAUNCHER ${VESSA_CCACHE})
  endif()
  set(CMAKE_CXX_LINKER_LAUNCHER ${vessa_syntax_only} link)
endif()

function(vessa_host_tool target)
  if(VESSA_SYNTAX_ONLY)
    set(launcher "")
    if(VESSA_CCACHE)
      set(launcher ${VESSA_CCACHE})
    endif()
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}" CXX_LINKER_LAUNCHER "")
  endif()
endfunction()

# GCC 12 at -O3 reports impossible std::string copies (-Wstringop-overflow false positives in
# char_traits::copy) in ordinary code, which -Werror turns into failed release builds; -O2 is free
# of them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
  string(REPLACE "-O3" "-O2" CMAKE_C_FLAGS_RELEASE "${CMAKE_C_FLAGS_RELEASE}")
endif()

# Compile each folder's files in batches (see VessaUnity.cmake).
option(VESSA_UNITY "Compile sources in batches (unity build)" OFF)

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# Warnings are errors for our own code only; third-party headers come in as system includes.
add_library(vessa_warnings INTERFACE)
target_compile_options(vessa_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports these inside libstdc++ string copies and on coroutine frames, in code that is
  # correct, once the optimiser inlines deeply enough; as errors they would break optimised builds.
  target_compile_options(vessa_warnings INTERFACE -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds -Wno-restrict
    -Wno-mismatched-new-delete)
  if(VESSA_UNITY)
    # In a batch, each file is included from the batch's own file, so g++ takes a coroutine whose frame
    # holds a type of the file's unnamed namespace for a header entity with internal linkage.
    target_compile_options(vessa_warnings INTERFACE -Wno-subobject-linkage)
  endif()
endif()

# Hardening, the set Debian's dpkg-buildflags gives with hardening=+all, spelled out so that every
# build of ours has it whatever builds it: stack protector, format checks, control-flow protection
# (where the processor has it), a read-only relocation table bound at start, and position
# independence. _FORTIFY_SOURCE needs the optimiser (and glibc warns without it), so it comes only
# with optimised builds: vessa_fortify_when_optimised for the program's code, and the small
# programs that run with rights (the ICMP helper, the update installer) are always optimised and
# fortified (vessa_hardened_program), whichever way the tree is built.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
check_cxx_compiler_flag(-fcf-protection vessa_has_cf_protection)
add_library(vessa_hardening INTERFACE)
target_compile_options(vessa_hardening INTERFACE -fstack-protector-strong -Wformat -Werror=format-security)
if(vessa_has_cf_protection)
  target_compile_options(vessa_hardening INTERFACE -fcf-protection)
endif()
target_link_options(vessa_hardening INTERFACE -Wl,-z,relro -Wl,-z,now)
set(vessa_fortify -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
add_library(vessa_hardened_program INTERFACE)
target_link_libraries(vessa_hardened_program INTERFACE vessa_hardening)
target_compile_options(vessa_hardened_program INTERFACE -O2 ${vessa_fortify})

add_library(vessa_options INTERFACE)
# Every translation unit and every precompiled header is built with -pthread so that they agree.
target_compile_options(vessa_options INTERFACE -pthread)
target_link_libraries(vessa_options INTERFACE Threads::Threads)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # libstdc++ 12 hides <expected> from clang, whose concepts macro still reads 201907 although it
  # implements what std::expected uses.
  target_compile_options(vessa_options INTERFACE -U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (VESSA_SANITIZE OR VESSA_FUZZ))
  # The instrumented executables are hundreds of megabytes. lld links them several times faster
  # than the default linker, and without position independence the loader has no millions of
  # relocations to apply at every start: each test runs in a process of its own, so that start
  # is paid a thousand times a run.
  get_filename_component(vessa_clang_path "${CMAKE_CXX_COMPILER}" REALPATH)
  get_filename_component(vessa_clang_dir "${vessa_clang_path}" DIRECTORY)
  find_program(VESSA_LLD ld.lld HINTS "${vessa_clang_dir}" NO_DEFAULT_PATH)
  if(VESSA_LLD)
    target_link_options(vessa_options INTERFACE "--ld-path=${VESSA_LLD}")
  endif()
  target_link_options(vessa_options INTERFACE -no-pie)
endif()
if(NOT VESSA_SANITIZE AND NOT VESSA_FUZZ)
  # The sanitizer builds keep their own settings (unoptimised, not position-independent); the
  # package test checks that an optimised build carries all of these.
  target_link_libraries(vessa_options INTERFACE vessa_hardening)
  target_compile_options(vessa_options INTERFACE "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${vessa_fortify}>")
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
if(VESSA_SANITIZE)
  target_compile_options(vessa_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vessa_options INTERFACE -fsanitize=address,undefined)
endif()
# Test code (tests, lab, benchmarks) is compiled without UndefinedBehaviorSanitizer: the code under
# test keeps it, and in the test files it cost a tenth of their compile time.
add_library(vessa_test_code INTERFACE)
if(VESSA_SANITIZE)
  target_compile_options(vessa_test_code INTERFACE -fno-sanitize=undefined)
endif()
# Code no fuzz target runs (the tests, the benchmarks, the application's shell) is compiled without
# libFuzzer's coverage counters.
add_library(vessa_no_fuzz_coverage INTERFACE)
if(VESSA_FUZZ)
  # Coverage for libFuzzer in every file; the fuzz targets add the fuzzer's own main when they link.
  target_compile_options(vessa_options INTERFACE -fsanitize=fuzzer-no-link)
  # The counters cost a seventh of a file's compile time. The flag stays on (the one precompiled
  # header of the tree must match every file that uses it); a list that names every file keeps
  # the counters out instead.
  target_compile_options(vessa_no_fuzz_coverage INTERFACE
    "-fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/no-fuzz-coverage.txt")
  target_link_libraries(vessa_test_code INTERFACE vessa_no_fuzz_coverage)
  if(NOT VESSA_SANITIZE)
    target_compile_options(vessa_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(vessa_options INTERFACE -fsanitize=address,undefined)
  endif()
endif()
