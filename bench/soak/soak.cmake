# The soak bench: the real nuvrel driven with the end-to-end suite's helpers, so it is built in
# a tree with the tests (build/default). Not a test: run bench/soak/run.sh.
function(nuvrel_register_soak_bench)
  if(TARGET nuvrel AND TARGET nuvrel_linux_testsupport AND NOT TARGET nuvrel_soak_bench)
    add_executable(nuvrel_soak_bench
      ${PROJECT_SOURCE_DIR}/bench/soak/SoakBench.cpp
      ${PROJECT_SOURCE_DIR}/tests/e2e/FakeBackend.cpp
      ${PROJECT_SOURCE_DIR}/tests/e2e/ScreenImage.cpp
      ${PROJECT_SOURCE_DIR}/tests/e2e/ModelExchange.cpp
      ${PROJECT_SOURCE_DIR}/tests/app/NuvrelProcess.cpp)
    target_link_libraries(nuvrel_soak_bench PRIVATE nuvrel_linux_testsupport nuvrel_backend
      nuvrel_linux_store nuvrel_screen nuvrel_testsupport GTest::gtest nlohmann_json::nlohmann_json)
    target_include_directories(nuvrel_soak_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/linux
      ${PROJECT_SOURCE_DIR}/tests/app ${PROJECT_SOURCE_DIR}/tests/e2e ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(nuvrel_soak_bench PRIVATE
      NUVREL_PROGRAM_PATH="$<TARGET_FILE:nuvrel>")
    set_target_properties(nuvrel_soak_bench PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    add_dependencies(nuvrel_soak_bench nuvrel)
    nuvrel_warnings(nuvrel_soak_bench)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL nuvrel_register_soak_bench)
