nuvrel_test(voice_tests LABEL voice
  SOURCES HotkeyManagerTest.cpp HotkeyBindingsTest.cpp AudioCaptureTest.cpp TranscriberTest.cpp VoiceHelpersTest.cpp
  DEPS nuvrel_voice)
