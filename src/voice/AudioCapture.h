#pragma once
// Records the microphone while the hotkey is held: mono 32-bit float at the input's own rate
// into a temporary WAV file ("nuvrel_recording_<UUID>.wav"), with a loudness level for the
// companion. One instance per press; stopRecording hands back the file's bytes and deletes it.

#include <filesystem>
#include <memory>
#include <optional>

#include "core/records/Image.h"
#include "core/runtime/MainQueue.h"
#include "core/runtime/Observable.h"
#include "platform/AudioInputPort.h"
#include "platform/SpeechEngine.h"

namespace nuvrel {

class AudioCapture {
  public:
    static constexpr std::size_t framesPerBuffer = 4096;

    AudioCapture(AudioInputPort& input, MainQueue& mainQueue,
                 std::filesystem::path temporaryFolder);
    AudioCapture(AudioInputPort& input, MainQueue& mainQueue);
    // Stops the input if it still runs and removes the temporary file.
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Starts the input and the file (main thread). Failures are logged and leave the instance
    // without a running input. With a `stream`, every buffer also goes to it as it arrives
    // (on the audio thread), so speech is decoded while the keys are held.
    void startRecording(std::shared_ptr<SpeechStream> stream = nullptr);
    // Stops and returns the recording's bytes (main thread); absent when nothing was recorded
    // to a readable file. The file is gone afterwards either way.
    std::optional<Bytes> stopRecording();

    // Loudness of the latest buffer in 0...1; every change arrives on the main thread.
    Observable<double>& currentPowerLevel();
    // Why the input ended on its own during this recording (the sound server went away);
    // empty while all is well. Set on the main thread; what was recorded until then is kept
    // and stopRecording still hands it back.
    Observable<std::string>& interruption();

    bool isRecording() const { return engineRunning_; }
    const std::optional<std::filesystem::path>& tempFileURL() const { return tempFileURL_; }

  private:
    struct Shared;  // what the capture thread may touch, held by it weakly

    AudioInputPort& input_;
    MainQueue& mainQueue_;
    std::filesystem::path temporaryFolder_;
    std::shared_ptr<Shared> shared_;
    std::optional<std::filesystem::path> tempFileURL_;
    bool engineRunning_ = false;
};

}  // namespace nuvrel
