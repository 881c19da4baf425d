#pragma once
// On-device speech to text: a model is "downloaded" (located or fetched) with progress, an
// engine is created from it, and the engine transcribes WAV files. Failures throw
// std::runtime_error with a description for the user.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nuvrel {

struct TranscriptionResult {
    std::string text;
};

class SpeechEngine {
  public:
    virtual ~SpeechEngine() = default;
    virtual std::vector<TranscriptionResult> transcribe(const std::string& wavPath) = 0;
};

class SpeechEngineProvider {
  public:
    virtual ~SpeechEngineProvider() = default;
    virtual std::string name() const = 0;
    // Makes the model variant available locally; `progress` gets fractions 0..1 (on any
    // thread). Returns the model folder.
    virtual std::string downloadModel(const std::string& variant,
                                      const std::function<void(double)>& progress) = 0;
    // Creates an engine from the model folder (the model is loaded when this returns).
    virtual std::unique_ptr<SpeechEngine> createEngine(const std::string& modelFolder) = 0;
};

}  // namespace nuvrel
