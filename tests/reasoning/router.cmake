# Matching, snapping, greetings, learned mappings and the router's tiers.
nuvrel_test(reasoning_router_tests LABEL reasoning
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ElementMatcherTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SnappingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GreetingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MappingRulesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MappingStoreTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReasoningRouterTest.cpp
  DEPS nuvrel_reasoning nuvrel_linux_http)
