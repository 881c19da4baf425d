# The setup screen's Linux checks inside the private session (scripts/test-session): the
# accessibility switch on the session bus, capture on Xvfb, PulseAudio's input source.
if(TARGET nuvrel_linux_permissions AND TARGET nuvrel_ui_panel)
  nuvrel_test(linux_permissions_tests LABEL linux
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PermissionsTest.cpp
    DEPS nuvrel_linux_permissions nuvrel_ui_panel)
endif()
if(TARGET nuvrel-cli AND TARGET nuvrel_linux_permissions)
  nuvrel_test(linux_permissions_cli_tests LABEL linux
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PermissionsCliTest.cpp
    DEPS nlohmann_json::nlohmann_json)
  target_compile_definitions(linux_permissions_cli_tests PRIVATE
    NUVREL_CLI_PATH="$<TARGET_FILE:nuvrel-cli>")
  add_dependencies(linux_permissions_cli_tests nuvrel-cli)
endif()
