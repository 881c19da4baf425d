#pragma once
// The companion cursor's model: a second arrow that trails the real pointer, shows what the
// assistant does, flies along a curve to an answer's element, holds the caption there and flies
// back when the answer is dismissed. Positions are overlay view coordinates (origin at the
// top-left of the screen holding the pointer, y down); `cursorPosition` is the top-left corner
// of the companion's drawing, with the arrow's tip `cursorTipOffset` inside it.
//
// Main thread only. Both loops (following the pointer, animating a flight) tick every 1/60 s
// on the main queue, and only while the companion is active: an inactive companion has no
// timer at all.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/records/Geometry.h"
#include "core/runtime/MainQueue.h"
#include "core/runtime/Observable.h"
#include "platform/WindowSystemPort.h"
#include "ui/CompanionState.h"

namespace nuvrel {

class CursorCompanionManager : public std::enable_shared_from_this<CursorCompanionManager> {
    struct Private {};

  public:
    // Where the companion sits relative to the real pointer while following.
    static constexpr Point cursorOffset{32, 24};
    // Where the arrow's tip lies inside the companion's drawing.
    static constexpr Point cursorTipOffset{4, 2};
    // Polling and flight ticks.
    static constexpr double tickInterval = 1.0 / 60.0;
    // The tick as the queue's timers take it, rounded to the nearest nanosecond: a flight of
    // d seconds then ends on tick ceil(60 d), as with exact sixtieths.
    static Duration tickDuration();
    // Polling ticks between two keep-alives (0.5 s).
    static constexpr int keepAliveTicks = 30;
    // A returning companion gives up its flight when the pointer gets this far away.
    static constexpr double returnCancelDistance = 100;

    // `queue` (and its clock) runs the timers and `windowSystem` gives screens and pointer; both
    // must outlive the manager. Inactive, following, at (0, 0); no timer runs.
    static std::shared_ptr<CursorCompanionManager> create(MainQueue& queue,
                                                          WindowSystemPort& windowSystem);
    CursorCompanionManager(Private, MainQueue& queue, WindowSystemPort& windowSystem);
    CursorCompanionManager(const CursorCompanionManager&) = delete;
    CursorCompanionManager& operator=(const CursorCompanionManager&) = delete;

    // Published values (the views and the orchestrator observe them).
    Observable<bool> isActive{false};
    Observable<Point> cursorPosition{Point{0, 0}};
    // Written from outside too: the orchestrator sets listening / thinking / following.
    Observable<CompanionState> companionState{CompanionStates::Following{}};
    Observable<double> flightScale{1.0};
    Observable<double> rotation{0.0};  // radians

    // Called when the pointer enters a screen whose frame differs from the last one's.
    std::function<void()> onScreenChanged;
    // Called every 30th polling tick while the companion tracks the pointer.
    std::function<void()> onKeepAlive;

    // Switches the companion on (following starts, position snaps to pointer + cursorOffset) or
    // off (polling stops, any flight stops where it is). The state is left as it is.
    void toggle();
    // Flies so that the arrow's tip lands on `target` (overlay view coordinates), then points
    // there with `caption`. Ignored while inactive.
    void navigateTo(Point target, const std::string& caption);
    // Flies back to where the pointer is now. Ignored while inactive.
    void returnToCursor();
    // Stops any flight where it is (scale 1, rotation 0); position and state stay.
    void cancelFlight();

    // The pointer in overlay view coordinates of the screen that holds it.
    Point pointerInView() const;

    // The current (or last) flight's curve, for drawing paths and tools.
    Point flightStart() const { return flightStart_; }
    Point flightEnd() const { return flightEnd_; }
    Point flightControl() const { return flightControl_; }
    double flightDuration() const { return flightDuration_; }
    bool isFlying() const { return flightTimer_.isScheduled(); }
    bool isReturning() const { return isReturning_; }

  private:
    void startPolling();
    void pollTick();
    void flightStep(const std::string& caption);
    void returnStep();
    // Eased progress t of the running flight and the seconds since it started.
    struct Progress {
        double elapsed;
        double t;
    };
    std::optional<Progress> progress() const;
    void placeOnCurve(double t, double swell, double lean);

    MainQueue& queue_;
    WindowSystemPort& windowSystem_;
    Timer pollingTimer_;
    Timer flightTimer_;
    std::optional<TimePoint> flightStartTime_;
    double flightDuration_ = 0;
    Point flightStart_, flightEnd_, flightControl_;
    bool isReturning_ = false;
    Rect lastMouseScreenFrame_;
    int keepAliveCounter_ = 0;
};

}  // namespace nuvrel
