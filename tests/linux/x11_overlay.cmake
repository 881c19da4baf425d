# The Qt overlay on the private X server with openbox: click-through to a GTK button, staying
# above newly mapped windows, the shape-mask fallback without a compositor. Registered after
# x11.cmake has made the desktop test support.
function(nuvrel_register_overlay_window_tests)
  if(TARGET nuvrel_linux_testsupport AND TARGET nuvrel_ui_qt)
    # The test reads the stacking order itself, on Qt's XCB connection.
    pkg_check_modules(NUVREL_OVERLAY_TEST_XCB REQUIRED IMPORTED_TARGET xcb)
    nuvrel_test(linux_overlay_window_tests LABEL linux TIMEOUT 180
      SOURCES ${PROJECT_SOURCE_DIR}/tests/ui/qt/OverlayWindowTest.cpp
      DEPS nuvrel_linux_testsupport nuvrel_ui_qt PkgConfig::NUVREL_OVERLAY_TEST_XCB)
    target_include_directories(linux_overlay_window_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
endfunction()
cmake_language(DEFER CALL nuvrel_register_overlay_window_tests)
