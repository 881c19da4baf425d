#include "ui/CursorCompanionManager.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/runtime/WeakCallback.h"
#include "ui/ScreenChoice.h"

namespace nuvrel {
namespace {

double distance(Point a, Point b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

Point add(Point a, Point b) {
    return {a.x + b.x, a.y + b.y};
}

// The flight's arc: a control point above the chord's midpoint by `lift`.
Point controlAbove(Point start, Point end, double lift) {
    return {(start.x + end.x) / 2, (start.y + end.y) / 2 - lift};
}

}  // namespace

Duration CursorCompanionManager::tickDuration() {
    return std::chrono::round<Duration>(std::chrono::duration<double>(tickInterval));
}

std::shared_ptr<CursorCompanionManager> CursorCompanionManager::create(
    MainQueue& queue, WindowSystemPort& windowSystem) {
    return std::make_shared<CursorCompanionManager>(Private{}, queue, windowSystem);
}

CursorCompanionManager::CursorCompanionManager(Private, MainQueue& queue,
                                               WindowSystemPort& windowSystem)
    : queue_(queue), windowSystem_(windowSystem) {}

Point CursorCompanionManager::pointerInView() const {
    const auto screens = windowSystem_.screens();
    const Point pointer = windowSystem_.pointerLocation();
    return globalToView(pointer, activeScreenFrame(screens, pointer).value_or(Rect{}));
}

void CursorCompanionManager::toggle() {
    const bool active = !isActive.get();
    isActive.set(active);
    if (active) {
        startPolling();
    } else {
        pollingTimer_.cancel();
        cancelFlight();
    }
}

void CursorCompanionManager::startPolling() {
    const auto screens = windowSystem_.screens();
    const Point pointer = windowSystem_.pointerLocation();
    lastMouseScreenFrame_ = activeScreenFrame(screens, pointer).value_or(Rect{});
    cursorPosition.set(add(globalToView(pointer, lastMouseScreenFrame_), cursorOffset));
    pollingTimer_ = queue_.every(
        tickDuration(),
        weakCallback(shared_from_this(), [](CursorCompanionManager& self) { self.pollTick(); }));
}

void CursorCompanionManager::pollTick() {
    if (!isActive.get()) return;
    const CompanionState state = companionState.get();
    // A flight or a result owns the position.
    if (std::holds_alternative<CompanionStates::Navigating>(state) ||
        std::holds_alternative<CompanionStates::Pointing>(state)) {
        return;
    }
    // One read of the screens and the pointer serves the whole tick.
    const auto screens = windowSystem_.screens();
    const Point pointer = windowSystem_.pointerLocation();
    if (auto frame = screenFrameContaining(screens, pointer);
        frame && *frame != lastMouseScreenFrame_) {
        lastMouseScreenFrame_ = *frame;
        if (onScreenChanged) onScreenChanged();
    }
    if (++keepAliveCounter_ >= keepAliveTicks) {
        keepAliveCounter_ = 0;
        if (onKeepAlive) onKeepAlive();
    }
    const Rect frame = activeScreenFrame(screens, pointer).value_or(Rect{});
    const Point p = add(globalToView(pointer, frame), cursorOffset);
    if (isReturning_ && distance(p, cursorPosition.get()) > returnCancelDistance) {
        cancelFlight();
        companionState.set(CompanionStates::Following{});
    }
    cursorPosition.set(p);
}

void CursorCompanionManager::navigateTo(Point target, const std::string& caption) {
    if (!isActive.get()) return;
    // A point that is not a number would make the whole flight NaN.
    if (!std::isfinite(target.x) || !std::isfinite(target.y)) return;
    cancelFlight();
    companionState.set(CompanionStates::Navigating{});
    flightScale.set(1.0);
    rotation.set(0.0);
    flightStart_ = cursorPosition.get();
    flightEnd_ = {target.x - cursorTipOffset.x, target.y - cursorTipOffset.y};
    const double d = distance(flightStart_, flightEnd_);
    flightDuration_ = std::clamp(d / 800, 0.6, 1.4);
    flightControl_ = controlAbove(flightStart_, flightEnd_, std::min(0.2 * d, 80.0));
    flightStartTime_ = queue_.clock().now();
    isReturning_ = false;
    flightTimer_ = queue_.every(
        tickDuration(), weakCallback(shared_from_this(), [caption](CursorCompanionManager& self) {
            self.flightStep(caption);
        }));
}

void CursorCompanionManager::returnToCursor() {
    if (!isActive.get()) return;
    companionState.set(CompanionStates::Navigating{});
    flightScale.set(1.0);
    rotation.set(0.0);
    isReturning_ = true;
    flightStart_ = cursorPosition.get();
    // Where the pointer is now; the flight does not chase later movement.
    flightEnd_ = add(pointerInView(), cursorOffset);
    const double d = distance(flightStart_, flightEnd_);
    flightDuration_ = std::clamp(d / 800, 0.4, 0.8);
    flightControl_ = controlAbove(flightStart_, flightEnd_, std::min(0.15 * d, 50.0));
    flightStartTime_ = queue_.clock().now();
    // Replacing the handle stops a flight that may still run, so two flights never share the
    // position.
    flightTimer_ = queue_.every(
        tickDuration(),
        weakCallback(shared_from_this(), [](CursorCompanionManager& self) { self.returnStep(); }));
}

void CursorCompanionManager::cancelFlight() {
    flightTimer_.cancel();
    flightStartTime_.reset();
    flightScale.set(1.0);
    rotation.set(0.0);
    isReturning_ = false;
}

std::optional<CursorCompanionManager::Progress> CursorCompanionManager::progress() const {
    if (!flightStartTime_) return std::nullopt;
    const double e = toSeconds(queue_.clock().now() - *flightStartTime_);
    const double u = std::min(e / flightDuration_, 1.0);
    return Progress{e, u * u * (3 - 2 * u)};
}

void CursorCompanionManager::placeOnCurve(double t, double swell, double lean) {
    const double a = (1 - t) * (1 - t), b = 2 * (1 - t) * t, c = t * t;
    cursorPosition.set({a * flightStart_.x + b * flightControl_.x + c * flightEnd_.x,
                        a * flightStart_.y + b * flightControl_.y + c * flightEnd_.y});
    flightScale.set(1 + swell * std::sin(std::numbers::pi * t));
    // The curve's heading at t.
    const double dx = 2 * (1 - t) * (flightControl_.x - flightStart_.x) +
                      2 * t * (flightEnd_.x - flightControl_.x);
    const double dy = 2 * (1 - t) * (flightControl_.y - flightStart_.y) +
                      2 * t * (flightEnd_.y - flightControl_.y);
    rotation.set(lean * std::atan2(dy, dx));
}

void CursorCompanionManager::flightStep(const std::string& caption) {
    const auto p = progress();
    if (!p) return;
    if (p->elapsed >= flightDuration_) {
        // Landed: the tip lies exactly on the target.
        flightTimer_.cancel();
        flightScale.set(1.0);
        rotation.set(0.0);
        cursorPosition.set(flightEnd_);
        companionState.set(CompanionStates::Pointing{caption});
        return;
    }
    placeOnCurve(p->t, 0.3, 0.3);
}

void CursorCompanionManager::returnStep() {
    const auto p = progress();
    if (!p) return;
    if (p->elapsed >= flightDuration_) {
        // The next polling tick puts the companion back at the pointer.
        cursorPosition.set(flightEnd_);
        cancelFlight();
        companionState.set(CompanionStates::Following{});
        return;
    }
    placeOnCurve(p->t, 0.15, 0.2);
}

}  // namespace nuvrel
