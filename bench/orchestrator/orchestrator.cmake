# Answer latency of the orchestrator (release to model request, reply end to companion flight)
# on the simulated desktop against a loopback model server. Run bench/orchestrator/run.sh.
if(TARGET nuvrel_orchestrator AND TARGET nuvrel_linux_http AND TARGET nuvrel_linux_desktop)
  pkg_check_modules(NUVREL_BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_executable(nuvrel_pipeline_bench ${CMAKE_CURRENT_LIST_DIR}/PipelineLatencyBench.cpp)
  target_link_libraries(nuvrel_pipeline_bench PRIVATE nuvrel_orchestrator nuvrel_sim
    nuvrel_linux_http nuvrel_linux_desktop PkgConfig::NUVREL_BENCH_HTTPLIB Threads::Threads)
  nuvrel_warnings(nuvrel_pipeline_bench)
endif()
