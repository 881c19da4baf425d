#pragma once
// The simulator's report: one JSON object per line, each stamped with the virtual time in
// milliseconds. Log lines are collected as they are written and printed before anything
// reported after them, so the report keeps the order in which things happened.

#include <cstddef>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/Log.h"
#include "core/records/Geometry.h"
#include "core/runtime/Time.h"

namespace nuvrel {

class ScenarioOutput {
  public:
    using Line = nlohmann::ordered_json;

    // `start` is virtual time zero; `now` reads the virtual clock.
    ScenarioOutput(std::ostream& out, TimePoint start, std::function<TimePoint()> now);

    // Prints one line: "t", then the fields. Nothing once closed.
    void emit(const Line& fields);
    // Prints the log lines written since the last call.
    void flushLogs();
    // Flushes the logs and stops reporting.
    void close();

    // A coordinate as the report shows it: whole numbers without a fraction, others to two
    // decimals.
    static Line number(double value);
    static Line point(Point p);

  private:
    void printLocked(const Line& fields);
    void flushLogsLocked();

    std::ostream& out_;
    TimePoint start_;
    std::function<TimePoint()> now_;
    LogCapture capture_;
    std::size_t logsSeen_ = 0;
    std::mutex mutex_;
    bool open_ = true;
};

}  // namespace nuvrel
