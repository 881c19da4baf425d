#include "platform/linux/speech/WhisperProvider.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/linux/speech/ModelDownloader.h"
#include "platform/linux/speech/WhisperCliEngine.h"
#include "platform/linux/speech/WhisperServerEngine.h"

namespace nuvrel {

bool looksLikeWhisperModel(const std::string& path) {
    // The ggml magic 0x67676d6c, stored little-endian.
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    return in.read(magic, 4) && std::string_view(magic, 4) == "lmgg";
}

WhisperProvider::WhisperProvider(WhisperSettings settings, HttpTransport& http)
    : settings_(std::move(settings)), http_(http), modelFile_(whisperModelFileName("base")) {}

std::string WhisperProvider::downloadModel(const std::string& variant,
                                           const std::function<void(double)>& progress) {
    const bool plainName =
        !variant.empty() &&
        std::all_of(
            variant.begin(), variant.end(),
            [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == '_'; }) &&
        variant.find("..") == std::string::npos;
    if (!plainName) throw std::runtime_error("Unknown Whisper model \"" + variant + "\"");

    const std::string file = whisperModelFileName(variant);
    const auto destination = settings_.modelFolder / file;
    ModelDownloader(http_).fetch(
        {settings_.urlFor(variant), destination, settings_.checksumFor(variant)}, progress);
    if (!looksLikeWhisperModel(destination.string())) {
        // Without a configured checksum this is what catches an error page saved as a model.
        std::error_code ec;
        std::filesystem::remove(destination, ec);
        throw std::runtime_error("The downloaded file is not a Whisper model");
    }
    std::lock_guard lock(mutex_);
    modelFile_ = file;
    return settings_.modelFolder.string();
}

std::unique_ptr<SpeechEngine> WhisperProvider::createEngine(const std::string& modelFolder) {
    std::string file;
    {
        std::lock_guard lock(mutex_);
        file = modelFile_;
    }
    const std::string model = (std::filesystem::path(modelFolder) / file).string();
    if (!looksLikeWhisperModel(model)) {
        throw std::runtime_error("The Whisper model " + model + " is missing or damaged");
    }
    if (settings_.program == WhisperProgram::server) {
        return std::make_unique<WhisperServerEngine>(settings_, model, http_);
    }
    return std::make_unique<WhisperCliEngine>(settings_, model);
}

}  // namespace nuvrel
