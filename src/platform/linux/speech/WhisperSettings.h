#pragma once
// How the Whisper engine is reached and where its model comes from. whisper.cpp is the user's
// own installation: its HTTP server (keeps the model loaded between questions) or its command
// line program (loads the model for every recording).

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/Environment.h"

namespace nuvrel {

enum class WhisperProgram { server, cli };

struct WhisperSettings {
    WhisperProgram program = WhisperProgram::server;
    std::string programPath;
    std::filesystem::path modelFolder;  // $XDG_CACHE_HOME/nuvrel/models
    std::string modelUrl;               // NUVREL_WHISPER_MODEL_URL; empty: the default per variant
    std::string modelSha256;            // NUVREL_WHISPER_MODEL_SHA256
    std::string language = "en";
    std::chrono::milliseconds transcribeLimit{60000};
    std::chrono::milliseconds serverStartLimit{60000};

    // The model settings and folder from the environment; the program is left to the caller.
    static WhisperSettings fromEnvironment(const Environment& env);
    // Where the model file of `variant` ("base") is fetched from.
    std::string urlFor(const std::string& variant) const;
    // The SHA-256 the file of `variant` must have: the configured one; else, when it comes from
    // the default source, the published checksum of the known variants; else empty (not
    // checked beyond the ggml header).
    std::string checksumFor(const std::string& variant) const;
};

// "ggml-base.bin" for "base".
std::string whisperModelFileName(const std::string& variant);

}  // namespace nuvrel
