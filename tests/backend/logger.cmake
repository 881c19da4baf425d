# The backend REST client against a recording loopback server.
nuvrel_test(backend_logger_tests LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SupabaseLoggerTest.cpp
  DEPS nuvrel_backend nuvrel_linux_http)
