# The auth client and token refresh against a loopback server.
nuvrel_test(backend_auth_tests LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SupabaseAuthClientTest.cpp
  DEPS nuvrel_backend nuvrel_linux_http)
