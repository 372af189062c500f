# Shared build rules. Every target gets the same warnings and the floating-point
# discipline the simulation relies on to reproduce bit for bit: no contraction
# into FMA, no fast-math, no host-specific instruction sets.
add_library(zorvane_flags INTERFACE)
target_compile_options(zorvane_flags INTERFACE
  -Wall -Wextra -Wpedantic -Werror -ffp-contract=off)
if(ZORVANE_SANITIZE)
  # float-cast-overflow is not part of -fsanitize=undefined on GCC; the
  # simulation converts floats to integers only through saturating casts, and
  # this proves it.
  set(_zorvane_san -fsanitize=address,undefined,float-cast-overflow
      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(zorvane_flags INTERFACE ${_zorvane_san})
  target_link_options(zorvane_flags INTERFACE ${_zorvane_san})
endif()

# zorvane_library(<folder> [DEPS libs...] [OPTIONS flags...])
# One library per folder: every .cpp under the folder, its rooms included, except
# *_test.cpp and *_fuzz.cpp. Tests beside the code become <folder>_tests. A
# library whose rooms hold no code yet is an interface target, so the link order
# stays written down before the code arrives.
function(zorvane_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;OPTIONS;TEST_DEPS" ${ARGN})
  set(target zorvane_${folder})
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_srcs "")
  set(_tests "")
  foreach(f IN LISTS _all)
    if(f MATCHES "_test\\.cpp$")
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
    add_executable(${folder}_tests ${_tests})
    target_link_libraries(${folder}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main)
    if(ARG_OPTIONS)
      target_compile_options(${folder}_tests PRIVATE ${ARG_OPTIONS})
    endif()
    gtest_discover_tests(${folder}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endif()
endfunction()
