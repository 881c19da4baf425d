# libsecret against gnome-keyring on the private session bus (scripts/session.d/30-keyring.sh).
nuvrel_test(linux_keyring_tests LABEL linux
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/KeyringSecretStoreTest.cpp
  DEPS nuvrel_backend nuvrel_linux_store)
