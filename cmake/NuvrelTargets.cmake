# Helpers shared by every subsystem.

# Warnings for our own code only; third-party headers come in as SYSTEM.
# GCC 12 reports false -Wrestrict overlaps inside std::string at -O3, and false
# -Wmaybe-uninitialized in std::optional under the sanitizers: both stay warnings.
function(nuvrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # Both warnings are GCC's own; clang rejects the unknown names under -Werror.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-error=restrict)
    if(NUVREL_SANITIZE)
      target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
    endif()
  endif()
endfunction()

# nuvrel_library(name SOURCES... DEPS...): a static library of one subsystem folder.
# With GLOB the folder's .cpp files (recursively, excluding none) are picked up, so
# adding a source file does not mean touching a shared list.
function(nuvrel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;DIRS" ${ARGN})
  set(sources ${ARG_SOURCES})
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    # A subsystem folder that has no sources yet is header-only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  nuvrel_warnings(${name})
endfunction()

# nuvrel_test(name LABEL label SOURCES... DEPS... [ENV k=v...] [OWN_SESSION]): one GoogleTest
# executable, registered with CTest under its subsystem label. OWN_SESSION runs it inside a
# private desktop session of its own (scripts/test-session), for tests that stop and restart
# the session's services.
function(nuvrel_test name)
  cmake_parse_arguments(ARG "OWN_SESSION" "LABEL;TIMEOUT" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} nuvrel_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  nuvrel_warnings(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(ARG_OWN_SESSION)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/test-session
      $<TARGET_FILE:${name}> --gtest_brief=1)
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT})
  if(ARG_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
  endif()
endfunction()
