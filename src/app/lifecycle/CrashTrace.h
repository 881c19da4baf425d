#pragma once
// A run that ends by a fatal signal leaves a trace, and the next start says the previous run
// ended abnormally.
//
// While the program runs, a marker file holds its pid. On SIGSEGV, SIGBUS, SIGILL, SIGFPE or
// SIGABRT a handler writes one line naming the signal, then the stack (one frame a line), to
// stderr (the log) and to the marker, and lets the signal end the process. An orderly exit
// removes the marker. A marker found at start means the previous run did not exit in order
// (a fatal signal, SIGKILL, a power loss): its trace is logged and kept as `previous-run.log`
// beside it.

#include <filesystem>
#include <optional>
#include <string>

namespace nuvrel {

class CrashTrace {
  public:
    // Reads what the previous run left in `folder`, then arms the handlers. One per process;
    // install it only in the one running instance.
    explicit CrashTrace(std::filesystem::path folder);
    // endInOrder().
    ~CrashTrace();
    CrashTrace(const CrashTrace&) = delete;
    CrashTrace& operator=(const CrashTrace&) = delete;

    // Disarms the handlers and removes the marker: this run ended in order. Safe to call twice.
    void endInOrder();

    // What was logged at start about the previous run, if it ended abnormally (the log adds
    // its prefix).
    const std::optional<std::string>& previousRun() const { return previousRun_; }

    // The text of the marker's first line the handler writes for `signal`
    // ("[Nuvrel] Fatal signal 11 (SIGSEGV); backtrace follows").
    static std::string fatalLine(int signal);

  private:
    std::filesystem::path marker_;
    std::optional<std::string> previousRun_;
};

}  // namespace nuvrel
