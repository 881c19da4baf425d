#include "core/runtime/Clock.h"

#include <memory>
#include <thread>

#include "core/Errors.h"

namespace nuvrel {

void CancelState::cancel() {
    std::map<std::uint64_t, std::function<void()>> wakers;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
        wakers.swap(wakers_);
    }
    for (auto& [id, wake] : wakers) wake();
}

std::uint64_t CancelState::addWaker(std::function<void()> wake) {
    {
        std::lock_guard lock(mutex_);
        if (!isCancelled()) {
            auto id = nextId_++;
            wakers_.emplace(id, std::move(wake));
            return id;
        }
    }
    wake();
    return 0;
}

void CancelState::removeWaker(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    wakers_.erase(id);
}

CancelToken::CancelToken()
    : state_(std::make_shared<CancelState>()), clock_(&SystemClock::shared()) {}

void CancelToken::throwIfCancelled() const {
    if (isCancelled()) throw CancellationError();
}

bool CancelToken::sleepFor(Duration d) const {
    if (isCancelled()) return false;
    return clock_->sleepUntil(clock_->now() + d, *this);
}

void Clock::runDetached(std::function<void()> body) const {
    std::thread(std::move(body)).detach();
}

const SystemClock& SystemClock::shared() {
    static const SystemClock clock;
    return clock;
}

bool SystemClock::sleepUntil(TimePoint deadline, const CancelToken& token) const {
    struct Waiter {
        std::mutex mutex;
        std::condition_variable cv;
    };
    auto waiter = std::make_shared<Waiter>();
    auto id = token.state()->addWaker([waiter] {
        std::lock_guard lock(waiter->mutex);
        waiter->cv.notify_all();
    });
    {
        std::unique_lock lock(waiter->mutex);
        waiter->cv.wait_until(lock, deadline, [&] { return token.isCancelled(); });
    }
    token.state()->removeWaker(id);
    return !token.isCancelled();
}

ManualClock::ManualClock()
    // Far from the steady clock's epoch, so "long ago" arithmetic never underflows.
    : now_(TimePoint{} + std::chrono::hours(24 * 365)),
      wallStart_(std::chrono::system_clock::now()),
      start_(now_) {}

TimePoint ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

SystemTime ManualClock::wallNow() const {
    std::lock_guard lock(mutex_);
    return wallStart_ + std::chrono::duration_cast<SystemTime::duration>(now_ - start_);
}

bool ManualClock::sleepUntil(TimePoint deadline, const CancelToken& token) const {
    auto id = token.state()->addWaker([this] {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    });
    {
        std::unique_lock lock(mutex_);
        ++sleepers_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return token.isCancelled() || now_ >= deadline; });
        --sleepers_;
        changed_.notify_all();
    }
    token.state()->removeWaker(id);
    return !token.isCancelled();
}

void ManualClock::advance(Duration d) {
    std::lock_guard lock(mutex_);
    now_ += d;
    changed_.notify_all();
}

void ManualClock::setNow(TimePoint t) {
    std::lock_guard lock(mutex_);
    if (t > now_) now_ = t;
    changed_.notify_all();
}

std::size_t ManualClock::sleepers() const {
    std::lock_guard lock(mutex_);
    return sleepers_;
}

bool ManualClock::waitForSleepers(std::size_t n, std::chrono::milliseconds realTimeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, realTimeout, [&] { return sleepers_ >= n; });
}

}  // namespace nuvrel
