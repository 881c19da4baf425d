#pragma once
// The main queue on the Qt event loop: posted work and timers run on the thread that owns the
// QApplication, timed by the system clock. Timers wake the loop only while they are scheduled,
// so an idle interface costs no CPU.

#include <QObject>
#include <thread>

#include "core/runtime/MainQueue.h"

namespace nuvrel::qt {

class QtMainQueue final : public MainQueue {
  public:
    // Create on the Qt main thread, after the QCoreApplication. `clock` times the work and
    // starts its workers; it outlives the queue.
    explicit QtMainQueue(const Clock& clock = SystemClock::shared());
    ~QtMainQueue() override;

    void post(std::function<void()> work) override;
    [[nodiscard]] Timer postAfter(Duration delay, std::function<void()> work) override;
    [[nodiscard]] Timer every(Duration interval, std::function<void()> work) override;
    bool isMainThread() const override;
    const Clock& clock() const override { return clock_; }

  private:
    Timer schedule(Duration interval, bool repeating, std::function<void()> work);

    const Clock& clock_;
    // Parent of the timers and target of posted calls; lives on the main thread.
    QObject* context_;
    std::thread::id mainThread_;
};

}  // namespace nuvrel::qt
