#include "ui/qt/QtMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace nuvrel::qt {

QtMainQueue::QtMainQueue(const Clock& clock)
    : clock_(clock), context_(new QObject), mainThread_(std::this_thread::get_id()) {}

QtMainQueue::~QtMainQueue() {
    delete context_;
}

void QtMainQueue::post(std::function<void()> work) {
    QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

Timer QtMainQueue::postAfter(Duration delay, std::function<void()> work) {
    return schedule(delay, false, std::move(work));
}

Timer QtMainQueue::every(Duration interval, std::function<void()> work) {
    return schedule(interval, true, std::move(work));
}

bool QtMainQueue::isMainThread() const {
    return std::this_thread::get_id() == mainThread_;
}

Timer QtMainQueue::schedule(Duration interval, bool repeating, std::function<void()> work) {
    auto state = std::make_shared<TimerState>();
    // Whole milliseconds, rounded up so a one-shot never fires early; a repeating timer keeps
    // at least one millisecond so it cannot spin the loop.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(interval).count();
    const int msec = static_cast<int>(std::clamp<long long>(ms, repeating ? 1 : 0, INT32_MAX));
    auto start = [context = context_, state, repeating, msec, work = std::move(work)]() mutable {
        if (state->cancelled) return;
        auto* timer = new QTimer(context);
        timer->setSingleShot(!repeating);
        // 60 Hz animation ticks need millisecond accuracy; coarse timers drift by 5 %.
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer,
                         [timer, state, repeating, work = std::move(work)] {
                             if (state->cancelled) {
                                 timer->stop();
                                 timer->deleteLater();
                                 return;
                             }
                             if (!repeating) timer->deleteLater();
                             work();
                         });
        timer->start(msec);
    };
    if (isMainThread()) {
        start();
    } else {
        post(std::move(start));
    }
    return Timer(state);
}

}  // namespace nuvrel::qt
