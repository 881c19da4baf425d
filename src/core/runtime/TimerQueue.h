#pragma once
// Deadline-ordered timers shared by the queue implementations.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "core/runtime/MainQueue.h"

namespace nuvrel {

class TimerQueue {
  public:
    struct Entry {
        TimePoint deadline;
        std::uint64_t sequence;  // ties run in the order they were scheduled
        Duration interval;       // zero for one-shot timers
        std::shared_ptr<TimerState> state;
        std::shared_ptr<std::function<void()>> work;
        bool operator<(const Entry& o) const {
            return deadline != o.deadline ? deadline < o.deadline : sequence < o.sequence;
        }
    };

    Timer add(TimePoint deadline, Duration interval, std::function<void()> work);
    // Removes and returns the earliest live entry due at or before `limit`.
    std::optional<Entry> popDue(TimePoint limit);
    // Puts a repeating entry back for its next deadline.
    void reschedule(Entry entry);
    std::optional<TimePoint> nextDeadline();
    bool empty();

  private:
    void dropCancelled();
    std::set<Entry> entries_;
    std::uint64_t nextSequence_ = 0;
};

}  // namespace nuvrel
