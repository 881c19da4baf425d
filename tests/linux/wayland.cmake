# Wayland adapters against a real headless sway (label wayland): scripts/test-session starts it
# when NUVREL_SESSION_WAYLAND=1, as an unprivileged user when the tests run as root, so these
# suites run in a session of their own. GTK applications run natively on Wayland there.
if(TARGET nuvrel_linux_wayland)
  nuvrel_test(wayland_sway_tests LABEL linux OWN_SESSION TIMEOUT 180
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SwayLiveTest.cpp
    DEPS nuvrel_linux_wayland nuvrel_linux_testsupport
    ENV NUVREL_SESSION_WAYLAND=1)
  # Both labels: `linux` runs it with the other session suites, `wayland` picks it alone.
  set_tests_properties(wayland_sway_tests PROPERTIES LABELS "linux;wayland")
endif()

# Screen capture through wlr-screencopy, compared with grim's capture of the same screen.
if(TARGET nuvrel_wayland_capture)
  nuvrel_test(wayland_capture_tests LABEL linux OWN_SESSION TIMEOUT 180
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScreencopyLiveTest.cpp
    DEPS nuvrel_wayland_capture nuvrel_linux_testsupport
    ENV NUVREL_SESSION_WAYLAND=1)
  set_tests_properties(wayland_capture_tests PROPERTIES LABELS "linux;wayland")
endif()

# The overlay's layer surfaces: seen by grim, not by our captures, click-through, and the
# feedback buttons taking their clicks (a native Qt window below records the others).
if(TARGET nuvrel_ui_layershell AND TARGET nuvrel_wayland_input)
  nuvrel_test(wayland_overlay_tests LABEL linux OWN_SESSION TIMEOUT 180
    SOURCES ${PROJECT_SOURCE_DIR}/tests/ui/layershell/LayerShellOverlayTest.cpp
    DEPS nuvrel_ui_layershell nuvrel_wayland_capture nuvrel_wayland_input
         nuvrel_linux_testsupport nuvrel_sim
    ENV NUVREL_SESSION_WAYLAND=1)
  set_tests_properties(wayland_overlay_tests PROPERTIES LABELS "linux;wayland")
endif()

# Synthetic input through the virtual pointer and keyboard, and the hotkeys through sway's key
# bindings, against native GTK windows.
if(TARGET nuvrel_wayland_input)
  nuvrel_test(wayland_input_tests LABEL linux OWN_SESSION TIMEOUT 180
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WaylandInputLiveTest.cpp
    DEPS nuvrel_wayland_input nuvrel_linux_testsupport
    ENV NUVREL_SESSION_WAYLAND=1)
  target_compile_definitions(wayland_input_tests PRIVATE
    NUVREL_GTK_INPUT_TARGET="${CMAKE_CURRENT_LIST_DIR}/apps/gtk_input_target.py")
  set_tests_properties(wayland_input_tests PROPERTIES LABELS "linux;wayland")
endif()
