#pragma once
// The process-wide log. Every line is one event; callers write the whole line, prefix included
// ("[Nuvrel] ..." or "[Nuvrel][I] ..." for lines about user text, which report only counts).
// Lines go to stderr and syslog (the journal picks them up); a LogCapture in scope also
// receives them, which is how tests assert on log lines.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nuvrel {

// printf-style; text goes in as %s.
void nvLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void nvLogLine(std::string_view line);

// Captures every line logged while it lives (from any thread). While a capture is active the
// lines are not echoed to stderr unless `echo` is set, so test output stays readable.
class LogCapture {
  public:
    explicit LogCapture(bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // Number of lines equal to `line`.
    std::size_t count(std::string_view line) const;
    bool contains(std::string_view line) const { return count(line) > 0; }
    // Number of lines that start with `prefix`.
    std::size_t countPrefix(std::string_view prefix) const;
    void clear();

    void append(std::string_view line);  // called by the logger
    bool echo() const { return echo_; }

  private:
    bool echo_;
};

}  // namespace nuvrel
