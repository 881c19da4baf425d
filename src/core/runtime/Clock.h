#pragma once
// Time as the program sees it. Production uses SystemClock; tests inject a ManualClock that
// moves only when the test advances it, so timed behaviour is tested without sleeping.

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "core/runtime/CancelToken.h"
#include "core/runtime/Time.h"

namespace nuvrel {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual SystemTime wallNow() const = 0;
    // Blocks until `deadline` or until `token` is cancelled; false when cancelled.
    virtual bool sleepUntil(TimePoint deadline, const CancelToken& token) const = 0;
};

class SystemClock final : public Clock {
  public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    SystemTime wallNow() const override { return std::chrono::system_clock::now(); }
    bool sleepUntil(TimePoint deadline, const CancelToken& token) const override;

    // The process's system clock (stateless, so sharing it is safe).
    static const SystemClock& shared();
};

class ManualClock final : public Clock {
  public:
    ManualClock();
    TimePoint now() const override;
    SystemTime wallNow() const override;
    bool sleepUntil(TimePoint deadline, const CancelToken& token) const override;

    // Moves time forward and wakes every sleeper whose deadline has passed.
    void advance(Duration d);
    void setNow(TimePoint t);
    // Number of threads currently blocked in sleepUntil.
    std::size_t sleepers() const;
    // Waits (in real time, at most `realTimeout`) until at least `n` threads sleep on this
    // clock. Lets a test advance time only once a worker has reached its sleep.
    bool waitForSleepers(std::size_t n,
                         std::chrono::milliseconds realTimeout = std::chrono::seconds(10)) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    TimePoint now_;
    SystemTime wallStart_;
    TimePoint start_;
    mutable std::size_t sleepers_ = 0;
};

}  // namespace nuvrel
