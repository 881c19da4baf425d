# nuvrel-cli's in-process measurements (ax time, capture time) on the private desktop.
# Registered at the end of this folder, once x11.cmake has made the desktop test support.
function(nuvrel_register_timing_tests)
  if(TARGET nuvrel_linux_testsupport AND TARGET nuvrel-cli)
    nuvrel_test(linux_timing_tests LABEL linux TIMEOUT 180
      SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TimingTest.cpp
      DEPS nuvrel_linux_testsupport nuvrel_screen nlohmann_json::nlohmann_json)
    target_compile_definitions(linux_timing_tests PRIVATE NUVREL_CLI_PATH="$<TARGET_FILE:nuvrel-cli>")
    add_dependencies(linux_timing_tests nuvrel-cli)
  endif()
endfunction()
cmake_language(DEFER CALL nuvrel_register_timing_tests)
