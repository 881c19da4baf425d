#pragma once
// On-device speech to text: a model is "downloaded" (located or fetched) with progress, an
// engine is created from it, and the engine transcribes WAV files. Failures throw
// std::runtime_error with a description for the user.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nuvrel {

struct TranscriptionResult {
    std::string text;
};

// One utterance handed over while it is still being recorded, so that by the time the
// recording ends most of it is already decoded.
class SpeechStream {
  public:
    virtual ~SpeechStream() = default;
    // Mono samples in -1...1 at `sampleRate` (the same rate for the whole utterance), in
    // recording order. Returns at once: decoding runs behind. Any one thread at a time.
    virtual void feed(const float* samples, std::size_t count, double sampleRate) = 0;
    // Ends the utterance and waits for its text. Throws std::runtime_error as `transcribe` does.
    virtual std::vector<TranscriptionResult> finish() = 0;
};

class SpeechEngine {
  public:
    virtual ~SpeechEngine() = default;
    virtual std::vector<TranscriptionResult> transcribe(const std::string& wavPath) = 0;
    // A new utterance fed as it is recorded; null when this engine only takes whole files.
    virtual std::unique_ptr<SpeechStream> startStream() { return nullptr; }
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
