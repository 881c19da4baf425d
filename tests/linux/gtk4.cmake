# GTK 4: its tree narrowed to what the screen shows (pure), and gtk4-widget-factory read on the
# private desktop.
nuvrel_test(linux_gtk4_tree_tests LABEL linux
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Gtk4TreeTest.cpp
  DEPS nuvrel_linux_atspi)

nuvrel_test(linux_gtk4_tests LABEL linux TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Gtk4Test.cpp
  DEPS nuvrel_linux_testsupport)
