nuvrel_test(reasoning_parser_tests LABEL reasoning
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ActionBlockParserTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/JSONReplyTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VisionResponseTest.cpp
  DEPS nuvrel_reasoning)
