#include "platform/linux/speech/WhisperSettings.h"

namespace nuvrel {

WhisperSettings WhisperSettings::fromEnvironment(const Environment& env) {
    WhisperSettings s;
    std::filesystem::path cache;
    if (auto xdg = env.nonEmpty("XDG_CACHE_HOME");
        xdg && std::filesystem::path(*xdg).is_absolute()) {
        cache = *xdg;
    } else if (auto home = env.nonEmpty("HOME");
               home && std::filesystem::path(*home).is_absolute()) {
        cache = std::filesystem::path(*home) / ".cache";
    }
    // Without a home of the user's own there is no folder for the model: a shared one such
    // as /tmp would let anyone put a model there first.
    if (!cache.empty()) s.modelFolder = cache / "nuvrel" / "models";
    s.modelUrl = env.nonEmpty("NUVREL_WHISPER_MODEL_URL").value_or("");
    s.modelSha256 = env.nonEmpty("NUVREL_WHISPER_MODEL_SHA256").value_or("");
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
