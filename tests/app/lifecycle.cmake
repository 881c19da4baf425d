# The running program's process plumbing: single instance and the autostart entry.
if(TARGET nuvrel_lifecycle)
  nuvrel_test(app_lifecycle_tests LABEL app SOURCES LifecycleTest.cpp DEPS nuvrel_lifecycle)
endif()
