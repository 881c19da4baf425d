#pragma once
// SIGTERM and SIGINT turned into a readable file descriptor, so the event loop can end the
// program in an orderly way (windows closed, temporary files removed) instead of dying inside
// a signal handler.

namespace nuvrel {

class ShutdownSignals {
  public:
    // Installs the handlers; one instance per process.
    ShutdownSignals();
    // Restores the default handlers.
    ~ShutdownSignals();
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

    // Becomes readable once a signal arrived.
    int fd() const;
    // Drains the pipe; returns the last signal number read (0 when none).
    int take();

    // True once a signal arrived, even before the event loop runs: waits that happen during
    // start-up ask it so that quitting is not held up by them.
    static bool requested();
};

}  // namespace nuvrel
