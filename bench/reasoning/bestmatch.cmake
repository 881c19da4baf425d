# ElementMatcher::bestMatch over 400 elements (one streamed caption delta).
add_executable(bench_bestmatch ${CMAKE_CURRENT_LIST_DIR}/bestmatch_bench.cpp)
target_link_libraries(bench_bestmatch PRIVATE nuvrel_reasoning benchmark::benchmark)
nuvrel_warnings(bench_bestmatch)
