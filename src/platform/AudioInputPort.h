#pragma once
// The default microphone, delivering mono float32 samples at its own rate.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace nuvrel {

class AudioInputPort {
  public:
    virtual ~AudioInputPort() = default;
    using BufferHandler = std::function<void(const float* samples, std::size_t frames)>;
    using LostHandler = std::function<void(const std::string& reason)>;
    // The input's own sample rate; absent (with `error` set) when there is no input.
    virtual std::optional<double> inputSampleRate(std::string& error) = 0;
    // Starts delivering buffers of `framesPerBuffer` mono frames to `onBuffer` on the capture
    // thread. Returns false with `error` set when the input cannot start.
    virtual bool start(std::size_t framesPerBuffer, BufferHandler onBuffer, std::string& error) = 0;
    // Stops delivery; after it returns no buffer is delivered any more.
    virtual void stop() = 0;
    // Called once, on the capture thread, when a running input ends on its own (the sound
    // server went away, the device was removed), after the last buffer; stop() is still
    // expected. Set before start(); applies to the following starts.
    virtual void setLostHandler(LostHandler onLost) = 0;
};

}  // namespace nuvrel
