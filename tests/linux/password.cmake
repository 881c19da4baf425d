# Password fields on the private desktop: a GTK password entry (zenity) in front while
# nuvrel-cli ask sends its request to a loopback model. Registered once x11.cmake has made the
# desktop test support.
function(nuvrel_register_password_tests)
  nuvrel_test(linux_password_tests LABEL linux TIMEOUT 240
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PasswordFieldTest.cpp
    DEPS nuvrel_linux_testsupport nuvrel_screen nlohmann_json::nlohmann_json)
  target_compile_definitions(linux_password_tests PRIVATE
    NUVREL_CLI_PATH="$<TARGET_FILE:nuvrel-cli>")
  add_dependencies(linux_password_tests nuvrel-cli)
endfunction()
cmake_language(DEFER CALL nuvrel_register_password_tests)
