# The shared resampler and the vision request's image preparation built on it.
nuvrel_test(reasoning_resize_tests LABEL reasoning
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageResizeTest.cpp
  DEPS nuvrel_reasoning)
