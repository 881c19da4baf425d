#include "platform/linux/speech/PocketSphinxProvider.h"

#include <filesystem>
#include <stdexcept>

#include "platform/linux/speech/PocketSphinxEngine.h"

namespace nuvrel {

PocketSphinxProvider::PocketSphinxProvider(std::string modelFolder)
    : modelFolder_(std::move(modelFolder)) {}

std::string PocketSphinxProvider::downloadModel(const std::string& /*variant*/,
                                                const std::function<void(double)>& progress) {
    // There is one installed model whatever size was asked for; nothing is fetched.
    if (progress) progress(0.0);
    const auto files = PocketSphinxModelFiles::in(modelFolder_);
    for (const auto& path : {files.acousticModel, files.languageModel, files.dictionary}) {
        if (!std::filesystem::exists(path)) {
            throw std::runtime_error("The PocketSphinx model is not installed (missing " + path +
                                     "); install the package pocketsphinx-en-us");
        }
    }
    if (progress) progress(1.0);
    return modelFolder_;
}

std::unique_ptr<SpeechEngine> PocketSphinxProvider::createEngine(const std::string& modelFolder) {
    return std::make_unique<PocketSphinxEngine>(PocketSphinxModelFiles::in(modelFolder));
}

}  // namespace nuvrel
