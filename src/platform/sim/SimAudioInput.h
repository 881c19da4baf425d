#pragma once
// The simulated microphone: the test scripts its sample rate and failures and pushes buffers,
// which reach the recorder on the pushing thread (standing in for the capture thread).

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/AudioInputPort.h"

namespace nuvrel {

class SimAudioInput final : public AudioInputPort {
  public:
    std::optional<double> inputSampleRate(std::string& error) override;
    bool start(std::size_t framesPerBuffer, BufferHandler onBuffer, std::string& error) override;
    void stop() override;
    void setLostHandler(LostHandler onLost) override;

    // Script. A rate of nullopt means no input device (reported with `noInputError`).
    void setSampleRate(std::optional<double> rate, std::string noInputError = "No input device");
    // While set, start() fails with this description.
    void setStartFailure(std::optional<std::string> error);

    // Delivers one buffer to the running recorder; false (nothing delivered) when stopped.
    bool push(const std::vector<float>& samples);
    // Ends a running input on its own, as a vanished sound server does: no buffer follows and
    // the lost handler hears `reason`. False when the input was not running.
    bool loseInput(const std::string& reason);

    // Records.
    bool isRunning() const;
    int startCount() const;  // successful starts
    int stopCount() const;
    std::size_t requestedFramesPerBuffer() const;

  private:
    mutable std::mutex mutex_;
    std::optional<double> rate_ = 48000.0;
    std::string noInputError_ = "No input device";
    std::optional<std::string> startFailure_;
    std::optional<BufferHandler> handler_;
    LostHandler onLost_;
    int starts_ = 0;
    int stops_ = 0;
    std::size_t framesPerBuffer_ = 0;
};

}  // namespace nuvrel
