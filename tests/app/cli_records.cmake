# nuvrel-cli feedback and history over the local store.
nuvrel_test(app_cli_records_tests LABEL app SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordsCliTest.cpp
  DEPS nuvrel_linux_store nlohmann_json::nlohmann_json)
target_compile_definitions(app_cli_records_tests PRIVATE NUVREL_CLI_PATH="$<TARGET_FILE:nuvrel-cli>")
add_dependencies(app_cli_records_tests nuvrel-cli)
