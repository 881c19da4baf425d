# The direct route to a model server of the user's own, against loopback servers.
nuvrel_test(reasoning_ownserver_tests LABEL reasoning
  SOURCES OwnServerRouteTest.cpp
  DEPS nuvrel_reasoning nuvrel_linux_http)
