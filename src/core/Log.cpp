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

constexpr std::array<std::string_view, kLogCategoryCount> kCategoryNames = {
    "app",       "hotkey",  "audio",    "speech",  "capture", "accessibility",
    "reasoning", "act",     "workflow", "overlay", "panel",   "account",
    "sync",      "secrets", "settings", "store",   "update",  "platform"};

std::optional<LogLevel> parseLevel(std::string_view text) {
    if (text == "debug") return LogLevel::debug;
    if (text == "info") return LogLevel::info;
    if (text == "warning") return LogLevel::warning;
    if (text == "error") return LogLevel::error;
    return std::nullopt;
}

std::optional<LogCategory> parseCategory(std::string_view text) {
    for (std::size_t i = 0; i < kCategoryNames.size(); ++i) {
        if (kCategoryNames[i] == text) return LogCategory(i);
    }
    return std::nullopt;
}

// Read once: the environment does not change while we run.
const LogFilter& environmentFilter() {
    static const LogFilter filter = [] {
        const char* v = std::getenv("NUVREL_LOG");
        if (!v || !*v) return LogFilter{};
        if (auto parsed = parseLogFilter(v)) return *parsed;
        std::fprintf(stderr, "[Nuvrel] NUVREL_LOG is not understood; logging every line\n");
        return LogFilter{};
    }();
    return filter;
}

int syslogPriority(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return LOG_DEBUG;
        case LogLevel::info:
            return LOG_INFO;
        case LogLevel::warning:
            return LOG_WARNING;
        case LogLevel::error:
            return LOG_ERR;
    }
    return LOG_INFO;
}

std::string format(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

}  // namespace

std::string_view logCategoryName(LogCategory category) {
    return kCategoryNames[std::size_t(category)];
}

std::optional<LogFilter> parseLogFilter(std::string_view text) {
    LogFilter filter;
    bool first = true;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        const auto colon = part.find(':');
        if (colon == std::string_view::npos) {
            const auto level = parseLevel(part);
            if (!level || !first) return std::nullopt;
            filter.lowest.fill(*level);
        } else {
            const auto category = parseCategory(part.substr(0, colon));
            const auto level = parseLevel(part.substr(colon + 1));
            if (!category || !level) return std::nullopt;
            filter.lowest[std::size_t(*category)] = *level;
        }
        first = false;
        if (comma == std::string_view::npos) return filter;
        text.remove_prefix(comma + 1);
    }
}

void nvLogLine(LogLevel level, LogCategory category, std::string_view text, bool aboutUser) {
    std::string line = aboutUser ? "[Nuvrel][I] " : "[Nuvrel] ";
    line += text;
    auto& s = state();
    const bool shown = environmentFilter().shows(level, category);
    std::lock_guard lock(s.mutex);
    bool echo = s.captures.empty();
    for (auto* c : s.captures) echo = echo || c->echo();
    if (!s.captures.empty()) s.captured.emplace_back(line);
    if (echo && shown) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
    if (s.captures.empty() && shown && syslogWanted()) {
        if (!s.syslogOpen) {
            openlog("nuvrel", LOG_PID, LOG_USER);
            s.syslogOpen = true;
        }
        syslog(syslogPriority(level), "%s", line.c_str());
    }
}

void nvLog(LogLevel level, LogCategory category, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = format(fmt, args);
    va_end(args);
    nvLogLine(level, category, text);
}

void nvLogAboutUser(LogLevel level, LogCategory category, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = format(fmt, args);
    va_end(args);
    nvLogLine(level, category, text, true);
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
