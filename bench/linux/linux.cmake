# Linux adapter figures: our AT-SPI snapshot against a pyatspi walk, active-window capture with
# JPEG against scrot. Run bench/linux/run.sh (it starts a private session).
if(TARGET nuvrel_linux_x11 AND TARGET nuvrel_linux_atspi)
  pkg_check_modules(NUVREL_BENCH_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
  add_executable(nuvrel_linux_bench ${CMAKE_CURRENT_LIST_DIR}/DesktopBench.cpp)
  target_link_libraries(nuvrel_linux_bench PRIVATE nuvrel_linux_desktop
    PkgConfig::NUVREL_BENCH_TURBOJPEG)
  nuvrel_warnings(nuvrel_linux_bench)

  find_package(Qt6 COMPONENTS Widgets QUIET)
  if(Qt6Widgets_FOUND AND NOT TARGET nuvrel_probe)
    add_executable(nuvrel_probe ${PROJECT_SOURCE_DIR}/tests/linux/apps/NuvrelProbe.cpp)
    target_link_libraries(nuvrel_probe PRIVATE Qt6::Widgets)
  endif()
endif()
