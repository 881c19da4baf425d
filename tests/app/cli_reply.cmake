# Runs the built nuvrel-cli on replies and key combinations.
nuvrel_test(app_cli_reply_tests LABEL app SOURCES ReplyCliTest.cpp DEPS nlohmann_json::nlohmann_json)
target_compile_definitions(app_cli_reply_tests PRIVATE NUVREL_CLI_PATH="$<TARGET_FILE:nuvrel-cli>")
add_dependencies(app_cli_reply_tests nuvrel-cli)
