#pragma once
// Which speech engine this machine runs: Whisper when a whisper.cpp server or command line
// program is configured or on PATH (the command line program preferred: it listens on
// nothing), otherwise PocketSphinx, which
// works on a fresh machine. The choice is logged.

#include <memory>
#include <optional>
#include <string>

#include "platform/HelperProgram.h"
#include "platform/HttpTransport.h"
#include "platform/SpeechEngine.h"
#include "platform/linux/speech/WhisperSettings.h"

namespace nuvrel {

// NUVREL_WHISPER_SERVER, then NUVREL_WHISPER_CLI (an explicit setting wins over PATH), then
// whisper-cli and whisper-server on PATH. Absent when there is none.
std::optional<std::pair<WhisperProgram, std::string>> findWhisperProgram(const Environment& env);

std::unique_ptr<SpeechEngineProvider> makeSpeechEngineProvider(
    HttpTransport& http, const Environment& env = Environment::process());

}  // namespace nuvrel
