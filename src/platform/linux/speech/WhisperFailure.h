#pragma once
// What whisper.cpp's programs mean by their exit codes, as text for the user.

#include <chrono>
#include <string>

#include "platform/linux/speech/ChildProcess.h"

namespace nuvrel {

std::string describeWhisperExit(const ProcessExit& exit);

// "2.5 seconds": a time limit as the user reads it.
std::string describeSeconds(std::chrono::milliseconds limit);

}  // namespace nuvrel
