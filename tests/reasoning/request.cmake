# The vision request: prompt, image, stream reading, credentials, against a loopback server.
nuvrel_test(reasoning_request_tests LABEL reasoning
  SOURCES RequestBuilderTest.cpp StreamReaderTest.cpp APIClientStreamTest.cpp
          SecretsInLogsTest.cpp NetworkFaultTest.cpp
  DEPS nuvrel_reasoning nuvrel_linux_http nuvrel_linux_store)

# Runs the built nuvrel-cli.
nuvrel_test(reasoning_request_cli_tests LABEL reasoning
  SOURCES RequestCliTest.cpp
  DEPS nuvrel_reasoning nlohmann_json::nlohmann_json)
target_compile_definitions(reasoning_request_cli_tests PRIVATE NUVREL_CLI_PATH="$<TARGET_FILE:nuvrel-cli>")
add_dependencies(reasoning_request_cli_tests nuvrel-cli)
