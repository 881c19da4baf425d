# The microphone over the session's PulseAudio server, and spoken questions recorded through it
# and transcribed by PocketSphinx. Runs inside scripts/test-session.
if(TARGET nuvrel_linux_audio)
  nuvrel_test(linux_audio_tests LABEL linux
    SOURCES PulseAudioInputTest.cpp
    DEPS nuvrel_linux_audio nuvrel_voice nuvrel_linux_testsupport)
endif()

if(TARGET nuvrel_linux_audio AND TARGET nuvrel_linux_speech AND TARGET nuvrel_voice)
  pkg_check_modules(NUVREL_PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
  nuvrel_test(linux_spoken_questions_tests LABEL linux
    SOURCES SpokenQuestionsTest.cpp
    DEPS nuvrel_linux_audio nuvrel_linux_speech nuvrel_voice PkgConfig::NUVREL_PULSE_SIMPLE)
endif()
