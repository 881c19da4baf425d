# The programs we start: the environment they inherit, and whose listener a port has.
if(TARGET nuvrel_linux_speech)
  nuvrel_test(platform_child_tests LABEL voice
    SOURCES ChildEnvironmentTest.cpp WhisperListenerTest.cpp
    DEPS nuvrel_linux_speech)
endif()
