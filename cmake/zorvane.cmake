# Shared build rules. Every target gets the same warnings and the floating-point
# discipline the simulation relies on to reproduce bit for bit: no contraction
# into FMA, no fast-math, no host-specific instruction sets.
add_library(zorvane_flags INTERFACE)
target_compile_options(zorvane_flags INTERFACE
  -Wall -Wextra -Wpedantic -Werror -ffp-contract=off)
# The checked tree: AddressSanitizer and UndefinedBehaviorSanitizer over every
# library, at -O1 with line tables, so the tests run several times faster than
# at -O0 and reports keep file and line. Built with clang (16 or newer), the same
# tree also carries libFuzzer's coverage and builds the fuzz targets, so one
# checked build serves both the unit tests and the short fuzz runs.
set(ZORVANE_FUZZERS OFF)
if(ZORVANE_SANITIZE OR ZORVANE_FUZZ)
  set(_zorvane_checks address,undefined)
  set(_zorvane_options -fno-sanitize-recover=all -fno-omit-frame-pointer -O1)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # libstdc++ 12 hides <expected> from a clang that does not announce C++20
    # concepts in full (before clang 19); from clang 16 on, which has the
    # conditionally trivial destructors <expected> needs, it compiles there.
    if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
      message(FATAL_ERROR "the checked tree needs g++ or clang 16 or newer (std::expected)")
    elseif(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
      list(APPEND _zorvane_options -Wno-macro-redefined -D__cpp_concepts=202002L)
    endif()
    list(APPEND _zorvane_options -gline-tables-only)
    set(ZORVANE_FUZZERS ON)
    # lld links the large checked executables several times faster than the system linker.
    # The one installed beside this clang, as its own packages put it.
    get_filename_component(_zorvane_cxx ${CMAKE_CXX_COMPILER} REALPATH)
    get_filename_component(_zorvane_cxx_dir ${_zorvane_cxx} DIRECTORY)
    find_program(ZORVANE_LLD NAMES ld.lld HINTS ${_zorvane_cxx_dir} NO_DEFAULT_PATH)
    if(ZORVANE_LLD)
      target_link_options(zorvane_flags INTERFACE --ld-path=${ZORVANE_LLD})
    endif()
  else()
    # float-cast-overflow is not part of -fsanitize=undefined on GCC; the
    # simulation converts floats to integers only through saturating casts,
    # and this proves it.
    string(APPEND _zorvane_checks ,float-cast-overflow)
    # GCC 12 raises maybe-uninitialized, stringop-overflow and array-bounds
    # warnings from inside the standard library once the checks are inlined at
    # -O1; the Release tree keeps those warnings as errors.
    list(APPEND _zorvane_options -g1 -Wno-maybe-uninitialized -Wno-stringop-overflow -Wno-array-bounds)
  endif()
  set(_zorvane_compile_checks ${_zorvane_checks})
  if(ZORVANE_FUZZERS)
    string(APPEND _zorvane_compile_checks ,fuzzer-no-link)
  endif()
  target_compile_options(zorvane_flags INTERFACE -fsanitize=${_zorvane_compile_checks} ${_zorvane_options})
  target_compile_definitions(zorvane_flags INTERFACE ZORVANE_SANITIZED=1)
  # UndefinedBehaviorSanitizer gives every check a static descriptor holding
  # pointers; in a position-independent executable each is a relocation the
  # loader applies at start, over a second per test process. A fixed-address
  # executable resolves them at link time.
  target_link_options(zorvane_flags INTERFACE -fsanitize=${_zorvane_checks} -no-pie)
  # The test drivers themselves are checked for memory faults only, and not optimised: the
  # undefined-behaviour checks and the optimiser made their large case tables more than
  # twice as slow to compile, while the code under test, where the time goes, keeps both.
  # An interface linked after the libraries, so that its flags follow theirs on the
  # command line.
  add_library(zorvane_test_checks INTERFACE)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(zorvane_test_checks INTERFACE -O0 -fno-sanitize=undefined,fuzzer-no-link)
  else()
    target_compile_options(zorvane_test_checks INTERFACE -O0 -fno-sanitize=undefined,float-cast-overflow)
  endif()
endif()

# zorvane_fuzzer(<name> <source> <library>): a libFuzzer target, built in a clang checked tree.
function(zorvane_fuzzer name source library)
  if(ZORVANE_FUZZERS)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${library})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()

# zorvane_tests(<target> [LONG] SOURCES files... LIBS libs... [PCH headers...] [OPTIONS flags...])
# One GoogleTest executable. LONG marks the runs that only a Release build takes in
# full: their tests carry the ctest label `long`, so they can be built and run alone.
function(zorvane_tests target)
  cmake_parse_arguments(ARG "LONG" "" "SOURCES;LIBS;PCH;OPTIONS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main
    $<TARGET_NAME_IF_EXISTS:zorvane_test_checks>)
  # GoogleTest's headers are a second or two of every test file's compile. Only under clang:
  # with them precompiled, GCC 12 at -O2 raises false array-bounds faults on std::string
  # copies inlined into the tests.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> ${ARG_PCH})
  endif()
  target_compile_options(${target} PRIVATE ${ARG_OPTIONS})
  set(_labels "")
  if(ARG_LONG)
    set(_labels long)
  endif()
  if(ZORVANE_SANITIZE OR ZORVANE_FUZZ)
    # A checked process costs a fifth of a second to start and to end (the runtime's maps and
    # the leak check), more than most tests take: the checked tree runs each executable as a
    # few GoogleTest shards, one for every six source files, rather than a process per test.
    # Run one test of it with the executable and --gtest_filter.
    list(LENGTH ARG_SOURCES _files)
    math(EXPR _shards "(${_files} + 5) / 6")
    math(EXPR _last "${_shards} - 1")
    foreach(_i RANGE ${_last})
      set(_name ${target}/shard-${_i}-of-${_shards})
      add_test(NAME ${_name} COMMAND ${target} --gtest_brief=1)
      set_tests_properties(${_name} PROPERTIES TIMEOUT 1800 LABELS "${_labels}"
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${_shards};GTEST_SHARD_INDEX=${_i}")
    endforeach()
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900 LABELS "${_labels}")
  endif()
endfunction()

# A library's testing/ room is headers only: code there would be globbed into the production
# library, which is exactly what the room keeps fixtures out of.
function(zorvane_outside_testing file)
  if(file MATCHES "/testing/[^/]*\\.cpp$")
    message(FATAL_ERROR "${file}: a testing/ room holds headers only")
  endif()
endfunction()

# zorvane_library(<folder> [DEPS libs...] [OPTIONS flags...] [TEST_DEPS libs...]
#                  [TEST_PCH headers...])
# One library per folder: every .cpp under the folder, its rooms included, except
# *_test.cpp and *_fuzz.cpp. Tests beside the code become <folder>_tests, and the
# long runs among them (*_long_test.cpp) <folder>_long_tests. A
# library whose rooms hold no code yet is an interface target, so the link order
# stays written down before the code arrives.
function(zorvane_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;OPTIONS;TEST_DEPS;TEST_PCH" ${ARGN})
  set(target zorvane_${folder})
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_srcs "")
  set(_tests "")
  set(_long_tests "")
  foreach(f IN LISTS _all)
    zorvane_outside_testing(${f})
    if(f MATCHES "_long_test\\.cpp$")
      list(APPEND _long_tests ${f})
    elseif(f MATCHES "_test\\.cpp$")
      list(APPEND _tests ${f})
    elseif(NOT f MATCHES "_fuzz\\.cpp$")
      list(APPEND _srcs ${f})
    endif()
  endforeach()
  if(_srcs)
    add_library(${target} STATIC ${_srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC zorvane_flags ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE zorvane_flags ${ARG_DEPS})
  endif()
  if(ARG_OPTIONS AND _srcs)
    target_compile_options(${target} PRIVATE ${ARG_OPTIONS})
  endif()
  if(ZORVANE_TESTS AND _tests)
    zorvane_tests(${folder}_tests SOURCES ${_tests} LIBS ${target} ${ARG_TEST_DEPS} PCH ${ARG_TEST_PCH}
      OPTIONS ${ARG_OPTIONS})
  endif()
  if(ZORVANE_TESTS AND _long_tests)
    zorvane_tests(${folder}_long_tests LONG SOURCES ${_long_tests} LIBS ${target} ${ARG_TEST_DEPS}
      PCH ${ARG_TEST_PCH} OPTIONS ${ARG_OPTIONS})
  endif()
endfunction()
