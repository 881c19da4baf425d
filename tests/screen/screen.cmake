nuvrel_test(screen_tests LABEL screen
  SOURCES AccessibilityExtractorTest.cpp AppContextTest.cpp ScreenCaptureTest.cpp
          PerceptualHashTest.cpp ImageResizeTest.cpp
  DEPS nuvrel_screen nuvrel_platform)

# Runs the built nuvrel-cli; the record JSON is compiled in directly.
nuvrel_test(screen_cli_tests LABEL screen
  SOURCES ScreenCliTest.cpp ${PROJECT_SOURCE_DIR}/src/app/cli/RecordJson.cpp
  DEPS nuvrel_screen nuvrel_platform nlohmann_json::nlohmann_json)
target_compile_definitions(screen_cli_tests PRIVATE NUVREL_CLI_PATH="$<TARGET_FILE:nuvrel-cli>")
add_dependencies(screen_cli_tests nuvrel-cli)
