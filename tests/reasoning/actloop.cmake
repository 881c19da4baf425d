# Act mode's computer-use loop: repetition signatures.
nuvrel_test(reasoning_actloop_tests LABEL reasoning
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ActionSignatureTest.cpp
  DEPS nuvrel_reasoning)
