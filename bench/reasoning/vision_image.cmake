# Image preparation of the vision request (decode, stretch, encode, Base64).
add_executable(bench_vision_image ${CMAKE_CURRENT_LIST_DIR}/VisionImageBench.cpp)
target_link_libraries(bench_vision_image PRIVATE nuvrel_reasoning benchmark::benchmark)
nuvrel_warnings(bench_vision_image)
