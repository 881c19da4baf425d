# nuvrel-cli ask end to end on the private desktop: gtk3-widget-factory in front and the model
# played by a loopback server. Registered at the end of this folder, once x11.cmake has made
# the desktop test support.
function(nuvrel_register_ask_tests)
  nuvrel_test(linux_ask_tests LABEL linux TIMEOUT 240
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AskTest.cpp
    DEPS nuvrel_linux_testsupport nuvrel_screen nlohmann_json::nlohmann_json)
  target_compile_definitions(linux_ask_tests PRIVATE NUVREL_CLI_PATH="$<TARGET_FILE:nuvrel-cli>")
  add_dependencies(linux_ask_tests nuvrel-cli)
endfunction()
cmake_language(DEFER CALL nuvrel_register_ask_tests)
