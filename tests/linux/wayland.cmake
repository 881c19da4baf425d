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

# Which desktop an environment is, and native windows' AT-SPI trees placed by sway's rectangles.
nuvrel_test(wayland_logic_tests LABEL linux
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WaylandLogicTest.cpp
  DEPS nuvrel_linux_desktop)
set_tests_properties(wayland_logic_tests PROPERTIES LABELS "linux;wayland")

# nuvrel-cli on sway with native GTK 3 and Qt 6 windows: frames against grim's screenshot; nuvrel
# starting there.
if(TARGET nuvrel-cli AND TARGET nuvrel AND TARGET nuvrel_wayland_capture)
  nuvrel_test(wayland_desktop_tests LABEL linux OWN_SESSION TIMEOUT 240
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WaylandDesktopLiveTest.cpp
    DEPS nuvrel_linux_testsupport nlohmann_json::nlohmann_json
    ENV NUVREL_SESSION_WAYLAND=1)
  target_compile_definitions(wayland_desktop_tests PRIVATE
    NUVREL_CLI_PATH="$<TARGET_FILE:nuvrel-cli>" NUVREL_PROGRAM_PATH="$<TARGET_FILE:nuvrel>")
  add_dependencies(wayland_desktop_tests nuvrel-cli nuvrel)
  set_tests_properties(wayland_desktop_tests PROPERTIES LABELS "linux;wayland")
endif()

# nuvrel-cli ask's suite again on sway: GTK 3 and GTK 4 natively on Wayland, the answer
# snapped to the widget the model points at, and act mode clicking through the virtual pointer.
function(nuvrel_register_wayland_ask_tests)
  if(TARGET linux_ask_tests)
    add_test(NAME wayland_ask_tests COMMAND ${PROJECT_SOURCE_DIR}/scripts/test-session
      $<TARGET_FILE:linux_ask_tests> --gtest_brief=1)
    set_tests_properties(wayland_ask_tests PROPERTIES LABELS "linux;wayland" TIMEOUT 240
      ENVIRONMENT NUVREL_SESSION_WAYLAND=1)
  endif()
endfunction()
cmake_language(DEFER CALL nuvrel_register_wayland_ask_tests)
