#pragma once
// Which speech engine this machine runs: Whisper when a whisper.cpp server or command line
// program is configured or on PATH (the server preferred), otherwise PocketSphinx, which
// works on a fresh machine. The choice is logged.

#include <memory>
#include <optional>
#include <string>

#include "platform/HttpTransport.h"
#include "platform/SpeechEngine.h"
#include "platform/linux/speech/WhisperSettings.h"

namespace nuvrel {

// NUVREL_WHISPER_SERVER, then NUVREL_WHISPER_CLI (an explicit setting wins over PATH), then
// whisper-server and whisper-cli on PATH. Absent when there is none.
std::optional<std::pair<WhisperProgram, std::string>> findWhisperProgram(const Environment& env);

// A name without a slash is looked up in the absolute folders of `path` (empty and relative
// entries, which mean the current folder, are skipped); a name with one must itself be an
// executable file.
std::optional<std::string> findExecutable(const std::string& name, const std::string& path);

std::unique_ptr<SpeechEngineProvider> makeSpeechEngineProvider(
    HttpTransport& http, const Environment& env = Environment::process());

}  // namespace nuvrel
