# Learned mappings kept in the local store.
nuvrel_test(reasoning_localmapping_tests LABEL reasoning
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LocalMappingTest.cpp
  DEPS nuvrel_reasoning nuvrel_linux_store nuvrel_linux_http)
