#pragma once
// Whisper ("base") through the user's whisper.cpp: the model file is downloaded once into the
// cache folder, then the server or the command line program transcribes with it.

#include <memory>
#include <mutex>
#include <string>

#include "platform/HttpTransport.h"
#include "platform/SpeechEngine.h"
#include "platform/linux/speech/WhisperSettings.h"

namespace nuvrel {

class WhisperProvider final : public SpeechEngineProvider {
  public:
    WhisperProvider(WhisperSettings settings, HttpTransport& http);

    std::string name() const override { return "Whisper"; }
    // Downloads "ggml-<variant>.bin" into the model folder (unless it is there already) and
    // returns the folder.
    std::string downloadModel(const std::string& variant,
                              const std::function<void(double)>& progress) override;
    // Starts the server and waits until it has loaded the model, or checks the model file for
    // the command line program.
    std::unique_ptr<SpeechEngine> createEngine(const std::string& modelFolder) override;

    const WhisperSettings& settings() const { return settings_; }

  private:
    WhisperSettings settings_;
    HttpTransport& http_;
    std::mutex mutex_;
    std::string modelFile_;  // of the variant downloaded last
};

// True when the file starts like a whisper.cpp (ggml) model.
bool looksLikeWhisperModel(const std::string& path);

}  // namespace nuvrel
