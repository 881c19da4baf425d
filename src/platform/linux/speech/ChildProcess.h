#pragma once
// A program started from an argument vector (never through a shell), in its own process group
// so that a time limit can end it together with anything it started. Its stdout is discarded;
// its stderr is either discarded or collected (the last few kilobytes).

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace nuvrel {

// How a program ended, as waitpid reports it.
struct ProcessExit {
    bool signalled = false;
    int code = 0;  // exit code, or the signal number when signalled
    bool success() const { return !signalled && code == 0; }
    std::string describe() const;  // "exit code 3", "signal 9"
};

class ChildProcess {
  public:
    // Throws std::runtime_error when the program cannot be started.
    ChildProcess(const std::vector<std::string>& argv, bool collectStderr);
    // Ends the program (and its group) if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Without waiting: the exit once the program has ended.
    std::optional<ProcessExit> poll();
    // Waits for the program to end, reading its stderr meanwhile; absent when `deadline`
    // passes first (the program keeps running).
    std::optional<ProcessExit> waitUntil(std::chrono::steady_clock::time_point deadline);
    // SIGTERM to the group, SIGKILL after `grace`; returns how it ended.
    ProcessExit terminate(std::chrono::milliseconds grace);
    const std::string& stderrText() const { return stderr_; }

  private:
    // True when it read something.
    bool readStderr(int timeoutMs);

    pid_t pid_ = -1;
    int stderrFd_ = -1;
    std::string stderr_;
    std::optional<ProcessExit> exit_;
};

}  // namespace nuvrel
