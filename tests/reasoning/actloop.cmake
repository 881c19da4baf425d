# Act mode's computer-use loop on the simulated desktop, against a loopback model server.
nuvrel_test(reasoning_actloop_tests LABEL reasoning
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ActionSignatureTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ActLoopTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/CaptionCourierTest.cpp
  DEPS nuvrel_reasoning nuvrel_platform nuvrel_linux_http)
