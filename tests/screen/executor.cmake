nuvrel_test(screen_executor_tests LABEL screen
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ActionExecutorTest.cpp
  DEPS nuvrel_screen nuvrel_platform)
