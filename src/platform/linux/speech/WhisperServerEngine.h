#pragma once
// Whisper through whisper.cpp's HTTP server, which keeps the model loaded: the engine starts
// the server on a free loopback port under a random request path (argument vector, no shell;
// whisper.cpp 1.7 or newer), waits until it answers, and posts each recording, converted to
// 16 kHz PCM, to its inference endpoint. The server is stopped with the engine.

#include <memory>
#include <mutex>
#include <string>

#include "platform/HttpTransport.h"
#include "platform/SpeechEngine.h"
#include "platform/linux/speech/ChildProcess.h"
#include "platform/linux/speech/WhisperSettings.h"

namespace nuvrel {

class WhisperServerEngine final : public SpeechEngine {
  public:
    // Returns once the server has loaded the model. Throws std::runtime_error when it cannot
    // start, exits, or does not answer within the start limit.
    WhisperServerEngine(WhisperSettings settings, const std::string& modelPath,
                        HttpTransport& http);
    ~WhisperServerEngine() override;

    std::vector<TranscriptionResult> transcribe(const std::string& wavPath) override;
    // "http://127.0.0.1:<port>/<request path>": every endpoint is below it.
    std::string baseUrl() const { return baseUrl_; }

  private:
    [[noreturn]] void failBecauseServerEnded(const ProcessExit& exit);

    WhisperSettings settings_;
    HttpTransport& http_;
    std::string baseUrl_;
    std::mutex mutex_;  // one recording at a time; the server decodes one at a time anyway
    std::unique_ptr<ChildProcess> server_;
};

// Picks a loopback TCP port that is free right now.
int freeLoopbackPort();

}  // namespace nuvrel
