# Settings, secrets and the .env merge.
nuvrel_test(backend_settings_tests LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsManagerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/EnvLoaderTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/DeadlineSecretStoreTest.cpp
  DEPS nuvrel_backend nuvrel_linux_store)
