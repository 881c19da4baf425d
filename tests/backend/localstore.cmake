# The local SQLite store, and the backend client over it (history, local mappings, outbox).
pkg_check_modules(TEST_SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
nuvrel_test(backend_localstore_tests LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LocalStoreTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/OutboxTest.cpp
  DEPS nuvrel_backend nuvrel_linux_store nuvrel_linux_http PkgConfig::TEST_SQLITE3)
