# The real nuvrel in the private desktop session; needs the desktop test support that
# tests/linux builds, so it is registered once that folder has been read.
function(nuvrel_register_launch_tests)
  if(TARGET nuvrel AND TARGET nuvrel_linux_testsupport)
    nuvrel_test(app_launch_tests LABEL app TIMEOUT 240
      SOURCES ${PROJECT_SOURCE_DIR}/tests/app/LaunchTest.cpp ${PROJECT_SOURCE_DIR}/tests/app/NuvrelProcess.cpp
      DEPS nuvrel_linux_testsupport nuvrel_backend nuvrel_linux_store)
    target_include_directories(app_launch_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/linux
      ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(app_launch_tests PRIVATE NUVREL_PROGRAM_PATH="$<TARGET_FILE:nuvrel>")
    add_dependencies(app_launch_tests nuvrel)
    set_tests_properties(app_launch_tests PROPERTIES LABELS "app;linux")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL nuvrel_register_launch_tests)

# The real nuvrel when the desktop fails it (a silent keyring, a fatal signal).
function(nuvrel_register_resilience_tests)
  if(TARGET nuvrel AND TARGET nuvrel_linux_testsupport)
    nuvrel_test(app_resilience_tests LABEL app TIMEOUT 240
      SOURCES ${PROJECT_SOURCE_DIR}/tests/app/ResilienceTest.cpp
              ${PROJECT_SOURCE_DIR}/tests/app/NuvrelProcess.cpp
      DEPS nuvrel_linux_testsupport nuvrel_lifecycle nuvrel_linux_atspi nuvrel_linux_store)
    target_include_directories(app_resilience_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/linux
      ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(app_resilience_tests PRIVATE
      NUVREL_PROGRAM_PATH="$<TARGET_FILE:nuvrel>")
    add_dependencies(app_resilience_tests nuvrel)
    set_tests_properties(app_resilience_tests PROPERTIES LABELS "app;linux")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL nuvrel_register_resilience_tests)
