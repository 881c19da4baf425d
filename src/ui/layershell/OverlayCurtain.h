#pragma once
// The capture curtain of the overlay's layer surfaces: a capture on any thread asks the main
// thread to clear the surfaces and waits (bounded) until the compositor has taken the cleared
// frames, so the copy it then makes shows what lies below; once the last overlapping capture
// is done the surfaces are drawn again. While any capture runs, the surfaces draw nothing.

#include <atomic>
#include <functional>
#include <memory>

#include "core/runtime/Clock.h"
#include "core/runtime/MainQueue.h"
#include "platform/CaptureCurtain.h"

namespace nuvrel::qt {

class OverlayCurtain final : public CaptureCurtain,
                             public std::enable_shared_from_this<OverlayCurtain> {
  public:
    // What the surfaces do, on the main thread.
    struct Surfaces {
        // Clears every surface and calls `cleared` once the compositor has the cleared frames;
        // with a null `cleared` (a capture on the main thread itself) it returns only then.
        std::function<void(std::function<void()> cleared)> clear;
        // Draws the surfaces again.
        std::function<void()> redraw;
    };

    // `wait` bounds how long a capture waits for the main thread and the compositor.
    OverlayCurtain(MainQueue& queue, Duration wait);

    // Main thread: the surfaces the curtain acts on from now on; detach() lets them go.
    void attach(Surfaces surfaces);
    void detach();

    // True while a capture runs (any thread).
    bool isClosed() const { return captures_.load() > 0; }
    // Captures that went on after waiting the whole bound (the overlay may show in them).
    int lateCaptures() const { return late_.load(); }

    void close() override;
    void open() override;

  private:
    MainQueue& queue_;
    Duration wait_;
    Surfaces surfaces_;  // main thread only
    std::atomic<int> captures_{0};
    std::atomic<int> late_{0};
};

}  // namespace nuvrel::qt
