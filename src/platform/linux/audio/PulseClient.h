#pragma once
// One connection to the PulseAudio server: a private (non-threaded) main loop and a context.
// Every wait is bounded by a deadline, so a server that accepts the socket but never answers
// turns into an error instead of a hang. Not thread-safe: one thread drives it at a time.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace nuvrel {

struct PulseSourceInfo {
    std::string name;
    std::uint32_t sampleRate = 0;
};

class PulseClient {
  public:
    using Deadline = std::chrono::steady_clock::time_point;

    PulseClient();
    ~PulseClient();
    PulseClient(const PulseClient&) = delete;
    PulseClient& operator=(const PulseClient&) = delete;

    // Connects to `server` (empty: the default, from PULSE_SERVER or the runtime folder)
    // without autospawning a daemon.
    bool connect(const std::string& server, const std::string& clientName, Deadline deadline,
                 std::string& error);
    // The default source with its own sample rate.
    std::optional<PulseSourceInfo> defaultSource(Deadline deadline, std::string& error);

    // Runs the loop until `done` holds (true) or the deadline passes or the connection
    // fails (false).
    bool runUntil(const std::function<bool()>& done, Deadline deadline);
    // One blocking iteration; another thread ends the wait with wakeup(). False once the
    // loop reports an error.
    bool iterate();
    void wakeup();

    pa_context* context() const { return context_; }
    // The server's last error, as text.
    std::string lastError() const;

  private:
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

}  // namespace nuvrel
