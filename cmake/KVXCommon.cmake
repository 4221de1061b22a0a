# Shared compile settings for every target of the tree.
add_library(kvx_warnings INTERFACE)
target_compile_options(kvx_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
option(KVX_WERROR "Warnings in our own code are errors (CI)" OFF)
if(KVX_WERROR)
  target_compile_options(kvx_warnings INTERFACE -Werror)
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

# kvx_add_test(name folder LIBS ... [LABELS ...] [ENVIRONMENT VAR=value ...] [TSAN]): one
# GoogleTest binary of every .cpp in folder. Labels follow the suite names: "...PeerTest" starts a
# loopback peer (peer), "...ProcessTest" a child process, bus daemon or the client (process),
# "...SoundTest" needs a sound server (sound); the rest get LABELS (default unit). TSAN marks a
# binary whose tests start threads for the ThreadSanitizer run (its labels end in "_tsan").
function(kvx_add_test name folder)
  cmake_parse_arguments(ARG "TSAN" "" "LIBS;LABELS;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${folder}/*.cpp)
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
    # One label per test survives the discovery scripts, so the mark joins it: "unit_tsan" is
    # found by both "ctest -L unit" and "ctest -L tsan".
    set(_extra "_tsan")
  endif()
  # The variables reach the tests through env as their launcher: a list property would lose all
  # but its first item on its way through the discovery scripts.
  if(ARG_ENVIRONMENT)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR /usr/bin/env ${ARG_ENVIRONMENT})
  endif()
  set(_special "*PeerTest.*:*ProcessTest.*:*SoundTest.*")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${_special}"
    PROPERTIES LABELS "${ARG_LABELS}${_extra}" TIMEOUT 300)
  # The whole binary once more in one process, in random order: tests must not depend on each
  # other's leftovers.
  if(ARG_ENVIRONMENT)
    add_test(NAME ${name}.Shuffled
             COMMAND /usr/bin/env ${ARG_ENVIRONMENT} $<TARGET_FILE:${name}> --gtest_shuffle)
  else()
    add_test(NAME ${name}.Shuffled COMMAND ${name} --gtest_shuffle)
  endif()
  set_tests_properties(${name}.Shuffled PROPERTIES LABELS shuffle TIMEOUT 900)
  if(ARG_TSAN)
    set_property(GLOBAL APPEND PROPERTY KVX_TSAN_TESTS ${name})
  endif()
  foreach(_kind peer process sound)
    string(SUBSTRING ${_kind} 0 1 _first)
    string(TOUPPER ${_first} _first)
    string(SUBSTRING ${_kind} 1 -1 _rest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "*${_first}${_rest}Test.*"
      PROPERTIES LABELS "${_kind}${_extra}" TIMEOUT 300)
  endforeach()
endfunction()

# Fuzzing builds instrument every library for coverage; the fuzz targets add the fuzzer main.
if(KVX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KVX_FUZZ needs clang: CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
