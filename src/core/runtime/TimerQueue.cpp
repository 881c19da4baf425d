#include "core/runtime/TimerQueue.h"

namespace nuvrel {

Timer TimerQueue::add(TimePoint deadline, Duration interval, std::function<void()> work) {
    auto state = std::make_shared<TimerState>();
    entries_.insert(Entry{deadline, nextSequence_++, interval, state,
                          std::make_shared<std::function<void()>>(std::move(work))});
    return Timer(state);
}

void TimerQueue::dropCancelled() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        it = it->state->cancelled ? entries_.erase(it) : std::next(it);
    }
}

std::optional<TimerQueue::Entry> TimerQueue::popDue(TimePoint limit) {
    dropCancelled();
    if (entries_.empty() || entries_.begin()->deadline > limit) return std::nullopt;
    auto entry = *entries_.begin();
    entries_.erase(entries_.begin());
    return entry;
}

void TimerQueue::reschedule(Entry entry) {
    entry.deadline += entry.interval;
    entry.sequence = nextSequence_++;
    entries_.insert(std::move(entry));
}

std::optional<TimePoint> TimerQueue::nextDeadline() {
    dropCancelled();
    if (entries_.empty()) return std::nullopt;
    return entries_.begin()->deadline;
}

bool TimerQueue::empty() {
    dropCancelled();
    return entries_.empty();
}

}  // namespace nuvrel
