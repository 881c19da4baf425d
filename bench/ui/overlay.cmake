# CPU of the overlay showing the companion while the pointer moves. Run bench/ui/overlay-cpu.sh
# (it starts a private session).
if(TARGET nuvrel_ui_qt AND TARGET nuvrel_desktop)
  add_executable(nuvrel_overlay_bench ${CMAKE_CURRENT_LIST_DIR}/OverlayCompanionBench.cpp)
  target_link_libraries(nuvrel_overlay_bench PRIVATE nuvrel_ui_qt nuvrel_desktop)
  nuvrel_warnings(nuvrel_overlay_bench)
endif()
