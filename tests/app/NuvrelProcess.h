#pragma once
// The real `nuvrel` program started in the private desktop session, its output (stderr
// included) read line by line, and the top-level windows it shows found by title.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "LinuxTestSupport.h"
#include "core/records/Geometry.h"

namespace nuvrel::test {

// Started through a shell that reports the program's pid and, once it ends, its exit status.
class NuvrelProcess {
  public:
    NuvrelProcess(const std::string& program, std::vector<std::string> env = {});
    // The program, not only its shell, must end: it holds the output pipe open.
    ~NuvrelProcess();
    NuvrelProcess(const NuvrelProcess&) = delete;
    NuvrelProcess& operator=(const NuvrelProcess&) = delete;

    pid_t pid() const { return pid_; }
    ChildProcess& output() { return process_; }
    bool waitFor(const std::string& line,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Every line so far, one per line, for failure messages and logs kept after a failure.
    std::string log() const;

  private:
    ChildProcess process_;
    pid_t pid_ = -1;
};

// The bounds (root coordinates) of a viewable window titled `title` anywhere in the first
// three levels below the root.
std::optional<Rect> windowTitled(const std::string& title);

}  // namespace nuvrel::test
