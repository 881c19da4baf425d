# Linux adapter tests (label linux): X11, XTest, XInput2 and AT-SPI against a private Xvfb
# session (scripts/test-session) with gtk3-widget-factory and a small Qt probe application.
# Qt is a required dependency (scripts/bootstrap installs it): without it these suites would
# vanish from the run without a word, so configuring stops instead.
find_package(Qt6 COMPONENTS Widgets)
if(NOT Qt6Widgets_FOUND)
  message(FATAL_ERROR "Qt 6 Widgets was not found: the accessibility, capture, input, hotkey "
                      "and ask tests need its probe application. Install it with scripts/bootstrap "
                      "(package qt6-base-dev) or configure with -DNUVREL_BUILD_TESTS=OFF.")
endif()

# Pure parts of the adapters: role table, extents, screen layout, keys, identities.
nuvrel_test(linux_adapter_logic_tests LABEL linux
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AdapterLogicTest.cpp
  DEPS nuvrel_linux_x11 nuvrel_linux_atspi)

add_executable(nuvrel_probe ${CMAKE_CURRENT_SOURCE_DIR}/apps/NuvrelProbe.cpp)
target_link_libraries(nuvrel_probe PRIVATE Qt6::Widgets)
nuvrel_warnings(nuvrel_probe)

# Only the Linux adapters, not the whole program's wiring.
add_library(nuvrel_linux_testsupport STATIC ${CMAKE_CURRENT_SOURCE_DIR}/LinuxTestSupport.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/GrimScreen.cpp)
target_link_libraries(nuvrel_linux_testsupport PUBLIC nuvrel_linux_desktop nuvrel_screen
  nuvrel_testsupport GTest::gtest)
target_compile_definitions(nuvrel_linux_testsupport PUBLIC
  NUVREL_PROBE_PATH="$<TARGET_FILE:nuvrel_probe>")
add_dependencies(nuvrel_linux_testsupport nuvrel_probe)
nuvrel_warnings(nuvrel_linux_testsupport)

foreach(suite accessibility capture input hotkey)
  string(SUBSTRING ${suite} 0 1 first)
  string(TOUPPER ${first} first)
  string(SUBSTRING ${suite} 1 -1 rest)
  nuvrel_test(linux_${suite}_tests LABEL linux TIMEOUT 180
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${first}${rest}Test.cpp
    DEPS nuvrel_linux_testsupport)
endforeach()

# Opening the desktop without a display, on Wayland, or without the buses.
nuvrel_test(linux_open_desktop_tests LABEL linux
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/OpenDesktopTest.cpp
  DEPS nuvrel_linux_testsupport)

# The hotkey suite also drives the hotkey monitor over the real tap.
target_link_libraries(linux_hotkey_tests PRIVATE nuvrel_voice)
