# Shared compile settings for every target of the tree.

# A fuzzing build is an ASan+UBSan build whose libraries also carry the fuzzers' coverage
# instrumentation (see the top CMakeLists.txt), so one clang build serves the tests and the fuzzers.
if(KVX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KVX_FUZZ needs clang: CC=clang CXX=clang++")
  endif()
  if(KVX_SANITIZE STREQUAL "")
    set(KVX_SANITIZE address)
  elseif(NOT KVX_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "KVX_FUZZ goes with KVX_SANITIZE=address only")
  endif()
endif()

add_library(kvx_warnings INTERFACE)
target_compile_options(kvx_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
option(KVX_WERROR "Warnings in our own code are errors (CI)" OFF)
if(KVX_WERROR)
  target_compile_options(kvx_warnings INTERFACE -Werror)
  # Both notes below are gcc's own; clang knows neither option and refuses unknown ones.
  if(KVX_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # gcc's flow analysis sees the sanitizers' own checks and reports library code (std::regex,
    # std::function) as maybe uninitialized; the plain build still shows the warning.
    target_compile_options(kvx_warnings INTERFACE
                           $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
  endif()
  if(KVX_SANITIZE STREQUAL "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # gcc warns that ThreadSanitizer does not model the fences inside asio's own headers; they
    # are not our code and the run reports real races anyway.
    target_compile_options(kvx_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=tsan>)
  endif()
endif()

if(KVX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KVX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KVX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KVX_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Unity builds (CI): the .cpp files of one target are compiled KVX_UNITY_BATCH at a time as one
# unit, which parses each header once per batch. File-local names must therefore be unique within a
# library (give helpers specific names, or share one helper); a file that cannot share a unit
# (it defines macros other files use differently, for example) opts out with
#   set_source_files_properties(KVXThing.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# next to its target. Off by default, so that an incremental build recompiles one file.
option(KVX_UNITY "Compile each target's sources in batches (unity build)" OFF)
set(KVX_UNITY_BATCH 8 CACHE STRING "Source files per unit of a unity build")
if(KVX_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KVX_UNITY_BATCH})
  # gcc takes every .cpp of a unit for a header, whose classes must not use a file's anonymous
  # namespace; the plain build still checks the headers themselves.
  target_compile_options(kvx_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()

# lld links the large sanitized test binaries several times faster than ld.bfd.
option(KVX_LLD "Link with lld" OFF)
if(KVX_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Test-only code (the test binaries, their support and peers, and the benchmarks CI only builds)
# at -O0 (CI): a unit compiles in about half the time of -O1 under the sanitizers, and the
# libraries under test keep their level, so the run costs little more. Set in tests/ and bench/
# CMakeLists.txt for their folders.
option(KVX_TESTS_O0 "Compile test-only targets at -O0" OFF)

# kvx_add_library(name folder [DEPS ...]): one static library of every .cpp in folder
# (sub-folders included), public include path at src/.
function(kvx_add_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT _srcs)
    # A subsystem whose first unit has not arrived yet still gives its dependents a target.
    set(_empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${_empty} "")
    set(_srcs ${_empty})
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE kvx_warnings)
endfunction()

# kvx_add_test(name folder LIBS ... [LABELS ...] [ENVIRONMENT VAR=value ...] [EXCLUDE subfolder
# ...] [TSAN]): one GoogleTest binary of every .cpp in folder but those of the EXCLUDE subfolders
# (a library of their own). Labels follow the suite names: "...PeerTest" starts a
# loopback peer (peer), "...ProcessTest" a child process, bus daemon or the client (process),
# "...SoundTest" needs a sound server (sound); the rest get LABELS (default unit). TSAN marks a
# binary whose tests start threads for the ThreadSanitizer run (label tsan on all its tests).
# CTest runs the binary whole twice: the test <name> runs the cases of LABELS in one process in
# file order, <name>.Shuffled every case in random order (tests must not depend on each other's
# leftovers). Peer, process and sound cases also run one process each, so that a hung peer names
# its case and the slow waits spread over the cores. KVX_TEST_PER_CASE=ON gives every case its own
# process, to find a case that only fails after another.
option(KVX_TEST_PER_CASE "Register every test case as a CTest test of its own" OFF)
function(kvx_add_test name folder)
  cmake_parse_arguments(ARG "TSAN" "" "LIBS;LABELS;ENVIRONMENT;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${folder}/*.cpp)
  foreach(_sub ${ARG_EXCLUDE})
    list(FILTER _srcs EXCLUDE REGEX "^${folder}/${_sub}/")
  endforeach()
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kvx_test_support GTest::gtest GTest::gmock
                        GTest::gtest_main kvx_warnings)
  # Each suite's own helpers sit at its root, beside the topic folders of its tests.
  target_include_directories(${name} PRIVATE ${folder})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  set(_extra "")
  if(ARG_TSAN)
    set(_extra tsan)
    set_property(GLOBAL APPEND PROPERTY KVX_TSAN_TESTS ${name})
  endif()
  # The whole-binary runs are the longest: started first, larger binaries before smaller ones.
  list(LENGTH _srcs _cost)
  set(_special "*PeerTest.*:*ProcessTest.*:*SoundTest.*")
  if(KVX_TEST_PER_CASE)
    set(_filter "*")
  else()
    set(_filter "${_special}")
    add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${_special})
    set(_labels ${ARG_LABELS} ${_extra})
    set_tests_properties(${name} PROPERTIES LABELS "${_labels}" TIMEOUT 1800
                         COST ${_cost} ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  # Labels and environment are lists, which the PROPERTIES of gtest_discover_tests cannot carry
  # (each item would be read as a property name): a script run after the discovered tests are
  # defined sets them.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${_filter}"
    TEST_LIST ${name}_cases PROPERTIES TIMEOUT 300)
  set(_properties ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${_properties} "set(_environment [==[${ARG_ENVIRONMENT}]==])\n"
    "set(_unit_labels [==[${ARG_LABELS}]==])\n" "set(_extra_labels [==[${_extra}]==])\n"
    "set(_kvx_tests \${${name}_cases})\n"
    "include(${PROJECT_SOURCE_DIR}/cmake/KVXTestProperties.cmake)\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_properties})
  add_test(NAME ${name}.Shuffled COMMAND ${name} --gtest_shuffle)
  set_tests_properties(${name}.Shuffled PROPERTIES LABELS shuffle TIMEOUT 1800 COST ${_cost}
                       ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()
