# The speech engines' adapters: PocketSphinx in process, Whisper against stand-ins for
# whisper.cpp's programs, and the model download against a loopback HTTP server.
if(TARGET nuvrel_linux_speech AND TARGET nuvrel_linux_http)
  pkg_check_modules(NUVREL_STUB_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_executable(whisper_server_stub stubs/WhisperServerStub.cpp)
  target_link_libraries(whisper_server_stub PRIVATE PkgConfig::NUVREL_STUB_HTTPLIB Threads::Threads)

  nuvrel_test(platform_speech_tests LABEL voice
    SOURCES WhisperEngineTest.cpp ModelDownloadTest.cpp PocketSphinxProviderTest.cpp
    DEPS nuvrel_linux_speech nuvrel_linux_http)
  target_include_directories(platform_speech_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(platform_speech_tests PRIVATE
    NUVREL_WHISPER_CLI_STUB="${CMAKE_CURRENT_SOURCE_DIR}/stubs/whisper-cli"
    NUVREL_WHISPER_SERVER_STUB="$<TARGET_FILE:whisper_server_stub>")
  add_dependencies(platform_speech_tests whisper_server_stub)
endif()
