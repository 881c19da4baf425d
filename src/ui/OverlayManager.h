#pragma once
// The overlay's model: the transparent click-through window over the screen holding the
// pointer, what it shows (a message bubble or an error pill beside the companion, the caption
// text streamed while the model answers), the small feedback window after a result, and the
// single pending auto-hide. It owns the companion cursor and keeps both on the active screen as
// the pointer moves between displays and the user switches applications.
//
// Two coordinate spaces meet here: global coordinates (top-left origin, y down, logical pixels:
// the pointer, screen frames, results and the windows' frames) and overlay view coordinates
// (origin top-left of the active screen, y down: the views and the companion). One translation
// by the active screen's corner goes from the first to the second.
//
// Main thread only. Every timer, observer and delayed step holds the manager weakly.

#include <functional>
#include <memory>
#include <string>

#include "core/records/Geometry.h"
#include "core/runtime/MainQueue.h"
#include "core/runtime/Observable.h"
#include "platform/OverlayWindowPort.h"
#include "platform/WindowSystemPort.h"
#include "platform/WorkspacePort.h"
#include "ui/CursorCompanionManager.h"
#include "ui/OverlayState.h"

namespace nuvrel {

class OverlayManager : public std::enable_shared_from_this<OverlayManager> {
    struct Private {};

  public:
    static constexpr double messageSeconds = 6.0;
    static constexpr double briefMessageSeconds = 2.5;
    static constexpr double errorSeconds = 4.0;
    static constexpr double resultSeconds = 8.0;
    static constexpr double resultWithMoreStepsSeconds = 30.0;
    static constexpr double orderOutDelaySeconds = 0.25;
    static constexpr double secondRaiseDelaySeconds = 0.15;
    static constexpr Size feedbackWindowSize{80, 36};
    static constexpr const char* feedbackThanks = "Thanks for the feedback!";

    // Creates the companion and the overlay window (on the active screen, off screen unless the
    // companion is active) and starts observing application switches and screen changes. The
    // ports and the queue must outlive the manager.
    static std::shared_ptr<OverlayManager> create(MainQueue& queue, WindowSystemPort& windowSystem,
                                                  WorkspacePort& workspace,
                                                  OverlayWindowPort& windows);
    OverlayManager(Private, MainQueue& queue, WindowSystemPort& windowSystem,
                   WorkspacePort& workspace, OverlayWindowPort& windows);
    OverlayManager(const OverlayManager&) = delete;
    OverlayManager& operator=(const OverlayManager&) = delete;

    // Published values.
    Observable<OverlayState> state{OverlayStates::Hidden{}};
    // Caption text streamed so far; the orchestrator writes it, every show operation clears it.
    Observable<std::string> streamingText;
    // Side of the last result point the caption lies on (set by showResultFeedback).
    Observable<Point> captionOffset{Point{46, 16}};

    // Called with "good" or "bad" when a feedback button is tapped.
    std::function<void(const std::string&)> onFeedback;
    // Called by every hideAll.
    std::function<void()> onDismiss;

    CursorCompanionManager& companionManager() { return *companion_; }
    std::shared_ptr<CursorCompanionManager> companionManagerPtr() const { return companion_; }

    // Shows `message(text)` for 6 s.
    void showMessage(const std::string& text);
    // Shows `message(text)` for 2.5 s.
    void showBriefMessage(const std::string& text);
    // Shows `error(text)` for 4 s.
    void showError(const std::string& text);
    // After the companion was sent to a result at `viewPoint` (overlay view coordinates): hides
    // the bubble, places the caption offset, shows the feedback buttons when asked, and hides
    // everything after 8 s (30 s when more steps follow).
    void showResultFeedback(Point viewPoint, bool hasMoreSteps, bool showFeedback);
    // Clears everything, calls onDismiss, and lets the window go when nothing needs it.
    void hideAll();

    // A global point in overlay view coordinates of the active screen.
    Point globalToView(Point point) const;
    // Moves the overlay onto the screen holding the pointer (logs when the frame changes).
    void refreshActiveScreen();
    // Raises the overlay window without activating anything.
    void orderOverlayFront();
    // Drops the pending auto-hide (the orchestrator does so when a new question starts).
    void invalidateDismissTimer();

    // Frame of the screen the overlay covers (global coordinates); zero without screens.
    Rect activeFrame() const { return activeFrame_; }
    bool hasFeedbackWindow() const { return feedbackWindowShown_; }
    bool hasPendingDismiss() const { return dismissTimer_.isScheduled(); }

  private:
    void init();
    void setupWindow();
    void observeAppSwitch();
    void observeScreenChanges();
    // The common first steps of the show and hide operations.
    void settleCompanion(bool returnFromPointing);
    void show(OverlayState shown, double seconds);
    void scheduleDismiss(double seconds);
    void showFeedbackButtons(Point near);
    void closeFeedbackWindow();
    void handleAppSwitch();
    void handleScreenChange();

    MainQueue& queue_;
    WindowSystemPort& windowSystem_;
    WorkspacePort& workspace_;
    OverlayWindowPort& windows_;
    std::shared_ptr<CursorCompanionManager> companion_;
    Rect activeFrame_;
    bool feedbackWindowShown_ = false;
    Timer dismissTimer_;
    Subscription workspaceObserver_;
    Subscription screenObserver_;
};

}  // namespace nuvrel
