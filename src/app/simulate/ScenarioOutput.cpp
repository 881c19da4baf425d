#include "app/simulate/ScenarioOutput.h"

#include <cmath>
#include <string_view>

namespace nuvrel {

namespace {

constexpr std::string_view kExecutedPrefix = "[Nuvrel] Act loop: executed ";

}  // namespace

ScenarioOutput::ScenarioOutput(std::ostream& out, TimePoint start, std::function<TimePoint()> now)
    : out_(out), start_(start), now_(std::move(now)) {}

void ScenarioOutput::printLocked(const Line& fields) {
    Line line;
    line["t"] = std::chrono::duration_cast<std::chrono::milliseconds>(now_() - start_).count();
    for (const auto& [key, value] : fields.items()) line[key] = value;
    out_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void ScenarioOutput::flushLogsLocked() {
    if (!open_) return;
    const auto lines = capture_.lines();
    for (; logsSeen_ < lines.size(); ++logsSeen_) {
        const std::string& text = lines[logsSeen_];
        printLocked({{"log", text}});
        // The executor's own trace of an action it performed.
        if (text.starts_with(kExecutedPrefix))
            printLocked({{"posted", text.substr(kExecutedPrefix.size())}});
    }
}

void ScenarioOutput::emit(const Line& fields) {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    flushLogsLocked();
    printLocked(fields);
}

void ScenarioOutput::flushLogs() {
    std::lock_guard lock(mutex_);
    flushLogsLocked();
}

void ScenarioOutput::close() {
    std::lock_guard lock(mutex_);
    flushLogsLocked();
    open_ = false;
    out_.flush();
}

ScenarioOutput::Line ScenarioOutput::number(double value) {
    const double rounded = std::round(value * 100) / 100;
    if (rounded == std::floor(rounded) && std::fabs(rounded) < 1e15)
        return static_cast<std::int64_t>(rounded);
    return rounded;
}

ScenarioOutput::Line ScenarioOutput::point(Point p) {
    return Line::array({number(p.x), number(p.y)});
}

}  // namespace nuvrel
