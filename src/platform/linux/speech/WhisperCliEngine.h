#pragma once
// Whisper through whisper.cpp's command line program: each recording is converted to 16 kHz
// PCM in a private folder, the program runs on it with an argument vector and a time limit,
// and its text output file is the transcription.

#include <string>

#include "platform/SpeechEngine.h"
#include "platform/linux/speech/WhisperSettings.h"

namespace nuvrel {

class WhisperCliEngine final : public SpeechEngine {
  public:
    WhisperCliEngine(WhisperSettings settings, std::string modelPath);
    std::vector<TranscriptionResult> transcribe(const std::string& wavPath) override;

  private:
    WhisperSettings settings_;
    std::string modelPath_;
};

// The program's text output: one line per segment, joined with single spaces.
std::string joinTranscriptLines(const std::string& text);

}  // namespace nuvrel
