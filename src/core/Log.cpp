#include "core/Log.h"

#include <syslog.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace nuvrel {
namespace {

struct LogState {
    std::mutex mutex;
    std::vector<LogCapture*> captures;
    std::vector<std::string> captured;  // shared by all live captures
    bool syslogOpen = false;
};

LogState& state() {
    static LogState s;
    return s;
}

bool syslogWanted() {
    const char* v = std::getenv("NUVREL_LOG_SYSLOG");
    return !(v && std::string_view(v) == "0");
}

}  // namespace

void nvLogLine(std::string_view line) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    bool echo = s.captures.empty();
    for (auto* c : s.captures) echo = echo || c->echo();
    if (!s.captures.empty()) s.captured.emplace_back(line);
    if (echo) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        std::fflush(stderr);
    }
    if (s.captures.empty() && syslogWanted()) {
        if (!s.syslogOpen) {
            openlog("nuvrel", LOG_PID, LOG_USER);
            s.syslogOpen = true;
        }
        syslog(LOG_INFO, "%.*s", static_cast<int>(line.size()), line.data());
    }
}

void nvLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    nvLogLine(text);
}

LogCapture::LogCapture(bool echo) : echo_(echo) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.captures.empty()) s.captured.clear();
    s.captures.push_back(this);
}

LogCapture::~LogCapture() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

std::vector<std::string> LogCapture::lines() const {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.captured;
}

std::size_t LogCapture::count(std::string_view line) const {
    auto all = lines();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
}

std::size_t LogCapture::countPrefix(std::string_view prefix) const {
    auto all = lines();
    return static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

void LogCapture::clear() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.captured.clear();
}

void LogCapture::append(std::string_view line) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.captured.emplace_back(line);
}

}  // namespace nuvrel
