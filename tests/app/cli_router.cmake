# Runs the built nuvrel-cli's matching, snapping, mapping and greeting commands.
nuvrel_test(app_cli_router_tests LABEL app SOURCES RouterCliTest.cpp DEPS nlohmann_json::nlohmann_json)
target_compile_definitions(app_cli_router_tests PRIVATE NUVREL_CLI_PATH="$<TARGET_FILE:nuvrel-cli>")
add_dependencies(app_cli_router_tests nuvrel-cli)
