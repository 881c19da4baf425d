#pragma once
// The process-wide log. Every line is one event, given a level and a category; the logger adds
// the "[Nuvrel] " prefix, or "[Nuvrel][I] " for lines about what the user said or saw (those
// report only lengths). Lines go to stderr and syslog (the journal picks them up, at the line's
// priority); a LogCapture in scope also receives them, which is how tests assert on log lines.
//
// NUVREL_LOG chooses what reaches stderr and syslog: a level ("debug", "info", "warning",
// "error"), then optionally category:level pairs, comma-separated ("warning,accessibility:debug").
// The default is every line. Captures always receive every line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvrel {

enum class LogLevel : std::uint8_t { debug, info, warning, error };

enum class LogCategory : std::uint8_t {
    app,
    hotkey,
    audio,
    speech,
    capture,
    accessibility,
    reasoning,
    act,
    workflow,
    overlay,
    panel,
    account,
    sync,
    secrets,
    settings,
    store,
    update,
    platform,
};
inline constexpr std::size_t kLogCategoryCount = std::size_t(LogCategory::platform) + 1;

std::string_view logCategoryName(LogCategory category);

// The lowest level shown, per category.
struct LogFilter {
    std::array<LogLevel, kLogCategoryCount> lowest{};  // debug: everything
    bool shows(LogLevel level, LogCategory category) const {
        return level >= lowest[std::size_t(category)];
    }
};

// NUVREL_LOG's value; absent when any part of it is not understood.
std::optional<LogFilter> parseLogFilter(std::string_view text);

// printf-style; text goes in as %s.
void nvLog(LogLevel level, LogCategory category, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// A line about what the user said or saw: it reports lengths, never the text.
void nvLogAboutUser(LogLevel level, LogCategory category, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// `text` without the prefix.
void nvLogLine(LogLevel level, LogCategory category, std::string_view text, bool aboutUser = false);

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
