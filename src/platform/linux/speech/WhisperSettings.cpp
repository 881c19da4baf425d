#include "platform/linux/speech/WhisperSettings.h"

#include <cstdlib>

namespace nuvrel {

std::optional<std::string> processEnvironment(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

WhisperSettings WhisperSettings::fromEnvironment(const EnvLookup& env) {
    WhisperSettings s;
    std::filesystem::path cache;
    if (auto xdg = env("XDG_CACHE_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) {
        cache = *xdg;
    } else if (auto home = env("HOME"); home && std::filesystem::path(*home).is_absolute()) {
        cache = std::filesystem::path(*home) / ".cache";
    }
    // Without a home of the user's own there is no folder for the model: a shared one such
    // as /tmp would let anyone put a model there first.
    if (!cache.empty()) s.modelFolder = cache / "nuvrel" / "models";
    s.modelUrl = env("NUVREL_WHISPER_MODEL_URL").value_or("");
    s.modelSha256 = env("NUVREL_WHISPER_MODEL_SHA256").value_or("");
    return s;
}

std::string WhisperSettings::urlFor(const std::string& variant) const {
    if (!modelUrl.empty()) return modelUrl;
    return "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/" +
           whisperModelFileName(variant);
}

std::string whisperModelFileName(const std::string& variant) {
    return "ggml-" + variant + ".bin";
}

}  // namespace nuvrel
