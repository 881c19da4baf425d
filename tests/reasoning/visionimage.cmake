# The vision request's image preparation (decoding planes, resampling, re-encoding).
nuvrel_test(reasoning_vision_image_tests LABEL reasoning
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VisionImageTest.cpp
  DEPS nuvrel_reasoning)
