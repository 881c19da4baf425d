# Browser pages: the model's point placed by the raw box against snapping (bench/apps/run.sh).
if(TARGET nuvrel_linux_desktop)
  add_executable(nuvrel_snap_bench ${CMAKE_CURRENT_LIST_DIR}/SnapBench.cpp)
  target_link_libraries(nuvrel_snap_bench PRIVATE nuvrel_linux_desktop nuvrel_reasoning)
  nuvrel_warnings(nuvrel_snap_bench)
endif()
