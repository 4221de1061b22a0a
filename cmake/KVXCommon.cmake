# Shared compile settings for every target of the tree.
add_library(kvx_warnings INTERFACE)
target_compile_options(kvx_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
option(KVX_WERROR "Warnings in our own code are errors (CI)" OFF)
if(KVX_WERROR)
  target_compile_options(kvx_warnings INTERFACE -Werror)
  # Both notes below are gcc's own; clang knows neither option and refuses unknown ones.
  if(KVX_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # gcc's flow analysis sees the sanitizers' own checks and reports library code (std::regex,
    # std::function) as maybe uninitialized; the plain build still shows the warning.
    target_compile_options(kvx_warnings INTERFACE -Wno-error=maybe-uninitialized)
  endif()
  if(KVX_SANITIZE STREQUAL "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # gcc warns that ThreadSanitizer does not model the fences inside asio's own headers; they
    # are not our code and the run reports real races anyway.
    target_compile_options(kvx_warnings INTERFACE -Wno-error=tsan)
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
# binary whose tests start threads for the ThreadSanitizer run (label tsan on all its tests).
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
    set(_extra ";tsan")
    set_property(GLOBAL APPEND PROPERTY KVX_TSAN_TESTS ${name})
  endif()
  # Labels and environment are lists, which the PROPERTIES of gtest_discover_tests cannot carry
  # (each item would be read as a property name): a script run after the discovered tests are
  # defined sets them, one test list per kind.
  set(_properties ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  set(_script "")
  set(_special "*PeerTest.*:*ProcessTest.*:*SoundTest.*")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${_special}"
    TEST_LIST ${name}_unit_tests PROPERTIES TIMEOUT 300)
  string(APPEND _script "set(_labels [==[${ARG_LABELS}${_extra}]==])\n"
    "set(_kvx_tests \${${name}_unit_tests})\n"
    "include(${PROJECT_SOURCE_DIR}/cmake/KVXTestProperties.cmake)\n")
  foreach(_kind peer process sound)
    string(SUBSTRING ${_kind} 0 1 _first)
    string(TOUPPER ${_first} _first)
    string(SUBSTRING ${_kind} 1 -1 _rest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "*${_first}${_rest}Test.*"
      TEST_LIST ${name}_${_kind}_tests PROPERTIES TIMEOUT 300)
    string(APPEND _script "set(_labels [==[${_kind}${_extra}]==])\n"
      "set(_kvx_tests \${${name}_${_kind}_tests})\n"
      "include(${PROJECT_SOURCE_DIR}/cmake/KVXTestProperties.cmake)\n")
  endforeach()
  file(WRITE ${_properties} "set(_environment [==[${ARG_ENVIRONMENT}]==])\n${_script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_properties})
  # The whole binary once more in one process, in random order: tests must not depend on each
  # other's leftovers.
  add_test(NAME ${name}.Shuffled COMMAND ${name} --gtest_shuffle)
  set_tests_properties(${name}.Shuffled PROPERTIES LABELS shuffle TIMEOUT 900
                       ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()

# Fuzzing builds instrument every library for coverage; the fuzz targets add the fuzzer main.
if(KVX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KVX_FUZZ needs clang: CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
