# Settings, secrets, .env, device id and the preferences file (issue: settings and accounts).
nuvrel_test(backend_settings_tests LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsManagerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/EnvLoaderTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/FilePreferencesStoreTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PlatformFactsTest.cpp
  DEPS nuvrel_backend nuvrel_linux_store)
