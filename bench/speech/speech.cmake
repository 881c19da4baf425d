# Speech engine figures: model load, decode time and real-time factor for a 3 s utterance, peak
# memory. A plain program (run by run.sh): load time and peak memory are one-shot numbers.
if(TARGET nuvrel_linux_speech)
  add_executable(speech_bench ${CMAKE_CURRENT_LIST_DIR}/speech_bench.cpp)
  target_link_libraries(speech_bench PRIVATE nuvrel_linux_speech)
  nuvrel_warnings(speech_bench)
endif()
