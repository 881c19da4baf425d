#include "platform/linux/speech/WhisperSettings.h"

#include <array>
#include <string_view>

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

std::string WhisperSettings::checksumFor(const std::string& variant) const {
    if (!modelSha256.empty()) return modelSha256;
    if (!modelUrl.empty()) return {};
    // The files at the default source, pinned so that a changed or substituted file there
    // (or one planted in the model folder) is never loaded as a model.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPublished{{
        {"tiny", "be07e048e1e599ad46341c8d2a135645097a538221678b7acdd1b1919c6e1b21"},
        {"tiny.en", "921e4cf8686fdd993dcd081a5da5b6c365bfde1162e72b08d75ac75289920b1f"},
        {"base", "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe"},
        {"base.en", "a03779c86df3323075f5e796cb2ce5029f00ec8869eee3fdfb897afe36c6d002"},
        {"small", "1be3a9b2063867b937e64e2ec7483364a79917e157fa98c5d94b5c1fffea987b"},
        {"small.en", "c6138d6d58ecc8322097e0f987c32f1be8bb0a18532a3f88f734d1bbf9c41e5d"},
    }};
    for (const auto& [name, sha] : kPublished) {
        if (name == variant) return std::string(sha);
    }
    return {};
}

std::string whisperModelFileName(const std::string& variant) {
    return "ggml-" + variant + ".bin";
}

}  // namespace nuvrel
