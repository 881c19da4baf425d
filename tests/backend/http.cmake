# The libcurl HTTP transport against loopback servers.
nuvrel_test(backend_http_tests LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CurlHttpTransportTest.cpp
  DEPS nuvrel_linux_http)
