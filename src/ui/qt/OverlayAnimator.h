#pragma once
// Turns the models' published values into drawn frames: the companion's position follows with
// a spring (response 0.2 s, damping fraction 0.6), views fade in and out (0.15 s ease-in for the
// companion's parts, 0.25 s ease-in-out for messages), the listening glyph breathes. It ticks
// on a main-queue timer only while something moves, so a still overlay costs nothing.

#include <functional>

#include "core/runtime/MainQueue.h"
#include "ui/qt/OverlayScene.h"

namespace nuvrel::qt {

// A critically-under-damped spring in two dimensions, as the views use for positions.
struct Spring2D {
    Point value, velocity, target;
    // Advances by `dt` seconds; true while still moving.
    bool step(double dt, double response = 0.2, double dampingFraction = 0.6);
    void snap(Point p) { value = target = p, velocity = {}; }
};

// A value fading towards a target over `duration` seconds on an easing curve.
struct Fade {
    enum class Curve { easeIn, easeInOut };
    double from = 0, to = 0, value = 0;
    double elapsed = 0, duration = 0.15;
    Curve curve = Curve::easeIn;
    void retarget(double target, double seconds, Curve c);
    bool step(double dt);  // true while still moving
    void snap(double v) { from = to = value = v, elapsed = duration; }
};

class OverlayAnimator {
  public:
    // `onFrame` receives every new frame on the main thread.
    OverlayAnimator(MainQueue& queue, std::function<void(const OverlayFrame&)> onFrame);

    // New published values; starts the ticks when something has to move.
    void setScene(const OverlayScene& scene);
    const OverlayFrame& frame() const { return frame_; }
    bool animating() const { return ticks_.isScheduled(); }

    // The frame a scene settles on once every animation has run (the listening glyph mid-breath).
    static OverlayFrame settledFrame(const OverlayScene& scene);

  private:
    void tick();
    bool stepMotion(double dt);  // spring and fades; true while one still moves
    bool advance(double dt);     // also the breathing; true while something moves
    void publish();

    MainQueue& queue_;
    std::function<void(const OverlayFrame&)> onFrame_;
    OverlayScene scene_;
    OverlayFrame frame_;
    Spring2D position_;
    Fade arrow_, waveform_, thinking_, caption_, captionScale_, message_;
    double breathPhase_ = 0;  // seconds into the 0.7 s breathing swing
    bool started_ = false;
    bool published_ = false;
    TimePoint lastTick_{};
    Timer ticks_;
};

}  // namespace nuvrel::qt
