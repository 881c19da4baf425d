#include "platform/linux/speech/WhisperFailure.h"

#include <cstdio>

namespace nuvrel {

std::string describeWhisperExit(const ProcessExit& exit) {
    if (exit.signalled) return "Whisper stopped unexpectedly (" + exit.describe() + ")";
    switch (exit.code) {
        case 1:
        case 2:
            return "Whisper rejected its arguments (" + exit.describe() + ")";
        case 3:
            return "Whisper could not load the model (" + exit.describe() + ")";
        case 10:
            return "Whisper could not decode the recording (" + exit.describe() + ")";
        default:
            return "Whisper failed (" + exit.describe() + ")";
    }
}

std::string describeSeconds(std::chrono::milliseconds limit) {
    char text[32];
    std::snprintf(text, sizeof text, "%g seconds", static_cast<double>(limit.count()) / 1000.0);
    return text;
}

}  // namespace nuvrel
