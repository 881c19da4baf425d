# The orchestrator driven through scenarios on the simulated desktop (in process), and the
# built nuvrel-cli's simulate command against the example scenarios.
if(TARGET nuvrel_simulate)
  nuvrel_test(app_orchestrator_tests LABEL app SOURCES OrchestratorTest.cpp ScenarioTestSupport.cpp
              DEPS nuvrel_simulate nlohmann_json::nlohmann_json)
  nuvrel_test(app_cli_simulate_tests LABEL app SOURCES SimulateCliTest.cpp
              DEPS nlohmann_json::nlohmann_json)
  target_compile_definitions(app_cli_simulate_tests PRIVATE
    NUVREL_CLI_PATH="$<TARGET_FILE:nuvrel-cli>"
    NUVREL_SCENARIOS_DIR="${PROJECT_SOURCE_DIR}/examples/scenarios")
  add_dependencies(app_cli_simulate_tests nuvrel-cli)
endif()
