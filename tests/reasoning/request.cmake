# The vision request: prompt, image, stream reading, credentials, against a loopback server.
nuvrel_test(reasoning_request_tests LABEL reasoning
  SOURCES StreamReaderTest.cpp
  DEPS nuvrel_reasoning)
