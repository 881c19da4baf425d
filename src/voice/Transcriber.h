#pragma once
// Turns recordings into text on the device. Owns the speech model's lifecycle: warm-up
// downloads the "base" model with progress, creates the engine, retries once after 2 seconds,
// and publishes the state for the voice-model gate and the panel.

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "core/records/Image.h"
#include "core/runtime/Clock.h"
#include "core/runtime/MainQueue.h"
#include "core/runtime/Observable.h"
#include "core/runtime/Task.h"
#include "platform/SpeechEngine.h"

namespace nuvrel {

namespace ModelStates {
struct NotLoaded {
    bool operator==(const NotLoaded&) const = default;
};
struct Downloading {
    double progress = 0.0;  // 0...1
    bool operator==(const Downloading&) const = default;
};
struct Loading {
    bool operator==(const Loading&) const = default;
};
struct Ready {
    bool operator==(const Ready&) const = default;
};
struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
};
}  // namespace ModelStates

class Transcriber {
  public:
    using ModelState = std::variant<ModelStates::NotLoaded, ModelStates::Downloading,
                                    ModelStates::Loading, ModelStates::Ready, ModelStates::Error>;

    static constexpr const char* modelVariant = "base";
    static constexpr double retryDelaySeconds = 2.0;

    // `clock` runs the retry wait; `temporaryFolder` receives the files handed to the engine.
    Transcriber(SpeechEngineProvider& provider, MainQueue& mainQueue, const Clock& clock,
                std::filesystem::path temporaryFolder);
    Transcriber(SpeechEngineProvider& provider, MainQueue& mainQueue, const Clock& clock);
    // Cancels a warm-up still waiting for its retry.
    ~Transcriber();
    Transcriber(const Transcriber&) = delete;
    Transcriber& operator=(const Transcriber&) = delete;

    // Downloads and loads the model on a task of its own, retrying once after a failure.
    // Call on the main thread.
    TaskHandle warmup();

    // Transcribes WAV bytes and returns the first result's text, trimmed (empty without
    // results). Throws NuvrelError::transcriptionFailed without an engine, and passes on the
    // file's write error and the engine's error. Runs on the caller's (worker) thread.
    std::string transcribe(const Bytes& audioData);

    // A stream to feed the next recording into while it is made, when the engine decodes as
    // it goes (PocketSphinx); null when it only takes whole files or there is no engine yet,
    // and then the recording goes to `transcribe` as before.
    std::shared_ptr<SpeechStream> startStream();
    // The text of a stream whose recording has ended, trimmed as `transcribe` gives it. Passes
    // on the engine's error. Runs on the caller's (worker) thread.
    std::string finishStream(SpeechStream& stream);

    // Written on the main thread only.
    Observable<ModelState>& modelState();

  private:
    struct Core;
    std::shared_ptr<Core> core_;  // shared with the warm-up task
    const Clock& clock_;
    TaskHandle warmupTask_;
};

// "notLoaded", "downloading(0.42)", "loading", "ready", "error(<message>)": for logs and tests.
std::string describe(const Transcriber::ModelState& state);

}  // namespace nuvrel
