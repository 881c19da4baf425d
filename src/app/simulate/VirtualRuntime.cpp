#include "app/simulate/VirtualRuntime.h"

#include <algorithm>
#include <vector>

namespace nuvrel {

struct VirtualRuntime::Worker {
    const VirtualRuntime* owner = nullptr;
    bool sleeping = false;
    TimePoint deadline;
    std::uint64_t sleepSequence = 0;
};

namespace {

// The worker record of the calling thread, when a runtime started it.
thread_local void* currentWorkerRecord = nullptr;

}  // namespace

VirtualRuntime::VirtualRuntime()
    : mainThread_(std::this_thread::get_id()),
      wallStart_(std::chrono::system_clock::now()),
      // Far from the steady clock's epoch, so "long ago" arithmetic never underflows.
      start_(TimePoint{} + std::chrono::hours(24 * 365)),
      now_(start_) {}

VirtualRuntime::~VirtualRuntime() = default;

SystemTime VirtualRuntime::VirtualClock::wallNow() const {
    return runtime_.wallStart_ +
           std::chrono::duration_cast<SystemTime::duration>(runtime_.now() - runtime_.start_);
}

TimePoint VirtualRuntime::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

VirtualRuntime::Worker* VirtualRuntime::currentWorker() const {
    auto* worker = static_cast<Worker*>(currentWorkerRecord);
    return worker && worker->owner == this ? worker : nullptr;
}

void VirtualRuntime::yieldAndWait(Worker* worker, std::unique_lock<std::mutex>& lock) {
    holder_ = nullptr;
    turn_.notify_all();
    turn_.wait(lock, [&] { return holder_ == worker; });
}

void VirtualRuntime::runDetached(std::function<void()> body) {
    Worker* worker = nullptr;
    {
        std::lock_guard lock(mutex_);
        workers_.push_back(std::make_unique<Worker>());
        worker = workers_.back().get();
        worker->owner = this;
        ready_.push_back(worker);
    }
    std::thread([this, worker, body = std::move(body)]() mutable {
        currentWorkerRecord = worker;
        {
            std::unique_lock lock(mutex_);
            turn_.wait(lock, [&] { return holder_ == worker; });
        }
        body();
        body = nullptr;  // what the work captured goes while the turn is still held
        currentWorkerRecord = nullptr;
        std::lock_guard lock(mutex_);
        workers_.remove_if([worker](const auto& w) { return w.get() == worker; });
        holder_ = nullptr;
        turn_.notify_all();
    }).detach();
}

void VirtualRuntime::wake(Worker* worker) {
    std::lock_guard lock(mutex_);
    if (!worker->sleeping) return;
    worker->sleeping = false;
    ready_.push_back(worker);
}

bool VirtualRuntime::sleepUntil(TimePoint deadline, const CancelToken& token) {
    Worker* worker = currentWorker();
    if (token.isCancelled()) return false;
    // Only workers sleep here; anything else must never block the main thread.
    if (!worker || now() >= deadline) return true;
    {
        std::lock_guard lock(mutex_);
        worker->sleeping = true;
        worker->deadline = deadline;
        worker->sleepSequence = ++sleepSequence_;
    }
    // Cancellation comes from whoever holds the turn, so the wake-up order stays fixed.
    const auto waker = token.state()->addWaker([this, worker] { wake(worker); });
    {
        std::unique_lock lock(mutex_);
        yieldAndWait(worker, lock);
    }
    token.state()->removeWaker(waker);
    return !token.isCancelled();
}

void VirtualRuntime::post(std::function<void()> work) {
    Worker* worker = currentWorker();
    std::unique_lock lock(mutex_);
    mainWork_.push_back({std::move(work), worker});
    if (worker) yieldAndWait(worker, lock);
}

Timer VirtualRuntime::addTimer(Duration delay, Duration interval, std::function<void()> work) {
    std::lock_guard lock(mutex_);
    return timers_.add(now_ + delay, interval, std::move(work));
}

bool VirtualRuntime::runOneStep() {
    std::unique_lock lock(mutex_);
    if (!ready_.empty()) {
        Worker* worker = ready_.front();
        ready_.pop_front();
        holder_ = worker;
        turn_.notify_all();
        turn_.wait(lock, [&] { return holder_ == nullptr; });
        return true;
    }
    if (!mainWork_.empty()) {
        MainWork item = std::move(mainWork_.front());
        mainWork_.pop_front();
        lock.unlock();
        item.work();
        item.work = nullptr;
        lock.lock();
        if (item.waiter) ready_.push_back(item.waiter);
        return true;
    }
    return false;
}

void VirtualRuntime::settle() {
    while (runOneStep()) {
    }
}

std::optional<TimePoint> VirtualRuntime::nextDue() {
    std::lock_guard lock(mutex_);
    std::optional<TimePoint> next = timers_.nextDeadline();
    for (const auto& worker : workers_) {
        if (worker->sleeping && (!next || worker->deadline < *next)) next = worker->deadline;
    }
    return next;
}

void VirtualRuntime::advanceTo(TimePoint t) {
    for (;;) {
        settle();
        const auto due = nextDue();
        if (!due || *due > t) break;
        if (*due > now() && beforeTimeMoves_) beforeTimeMoves_();
        std::unique_lock lock(mutex_);
        if (*due > now_) now_ = *due;
        // Sleepers first, in deadline then sleep order; then the timers due now.
        std::vector<Worker*> waking;
        for (const auto& worker : workers_) {
            if (worker->sleeping && worker->deadline <= now_) waking.push_back(worker.get());
        }
        std::sort(waking.begin(), waking.end(), [](const Worker* a, const Worker* b) {
            return a->deadline != b->deadline ? a->deadline < b->deadline
                                              : a->sleepSequence < b->sleepSequence;
        });
        for (Worker* worker : waking) {
            worker->sleeping = false;
            ready_.push_back(worker);
        }
        if (!waking.empty()) continue;
        auto entry = timers_.popDue(now_);
        if (!entry) continue;
        if (entry->interval > Duration::zero()) timers_.reschedule(*entry);
        lock.unlock();
        if (!entry->state->cancelled) (*entry->work)();
    }
    settle();
    {
        std::lock_guard lock(mutex_);
        if (t <= now_) return;
    }
    if (beforeTimeMoves_) beforeTimeMoves_();
    std::lock_guard lock(mutex_);
    now_ = t;
}

std::size_t VirtualRuntime::liveWorkers() const {
    std::lock_guard lock(mutex_);
    return workers_.size();
}

}  // namespace nuvrel
