#pragma once
// PocketSphinx with Debian's US English model (package pocketsphinx-en-us): works on a fresh
// machine with nothing to download. "Downloading" locates the installed model.

#include <memory>
#include <string>

#include "platform/SpeechEngine.h"

namespace nuvrel {

inline constexpr const char* kPocketSphinxModelFolder = "/usr/share/pocketsphinx/model/en-us";

class PocketSphinxProvider final : public SpeechEngineProvider {
  public:
    explicit PocketSphinxProvider(std::string modelFolder = kPocketSphinxModelFolder);

    std::string name() const override { return "PocketSphinx"; }
    std::string downloadModel(const std::string& variant,
                              const std::function<void(double)>& progress) override;
    std::unique_ptr<SpeechEngine> createEngine(const std::string& modelFolder) override;

  private:
    std::string modelFolder_;
};

}  // namespace nuvrel
