#pragma once
// The microphone through PulseAudio (PipeWire systems serve it through pipewire-pulse): the
// default source at its own sample rate, mono float32, fixed-size buffers delivered on a
// capture thread of our own. Connecting, querying and opening the stream are each bounded,
// so a missing or stuck server is an error from start(), never a hang.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "platform/AudioInputPort.h"

namespace nuvrel {

struct PulseAudioOptions {
    std::string server;  // empty: the default server (PULSE_SERVER, the runtime folder)
    std::string clientName = "Nuvrel";
    std::chrono::milliseconds openTimeout{3000};
};

class PulseAudioInput final : public AudioInputPort {
  public:
    explicit PulseAudioInput(PulseAudioOptions options = {});
    ~PulseAudioInput() override;

    std::optional<double> inputSampleRate(std::string& error) override;
    bool start(std::size_t framesPerBuffer, BufferHandler onBuffer, std::string& error) override;
    void stop() override;
    void setLostHandler(LostHandler onLost) override;

  private:
    struct Capture;
    PulseAudioOptions options_;
    std::mutex mutex_;  // serialises start and stop
    std::unique_ptr<Capture> capture_;
    LostHandler onLost_;
};

}  // namespace nuvrel
