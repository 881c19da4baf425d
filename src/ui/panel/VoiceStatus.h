#pragma once
// The dashboard's voice line: an indicator and a text from the transcriber's model state.

#include <string>

#include "voice/Transcriber.h"

namespace nuvrel {

struct VoiceStatus {
    enum class Indicator { progressBar, spinner, dot };
    enum class Dot { none, red, gray, yellow, green };
    Indicator indicator = Indicator::dot;
    Dot dot = Dot::none;
    double progress = 0;  // 0...1, for the progress bar
    std::string text;
};

VoiceStatus voiceStatus(const Transcriber::ModelState& state);

}  // namespace nuvrel
