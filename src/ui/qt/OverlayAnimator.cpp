#include "ui/qt/OverlayAnimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nuvrel::qt {

namespace {
constexpr double kTick = 1.0 / 60.0;
constexpr double kCompanionFade = 0.15;  // ease-in, keyed on the state's case
constexpr double kMessageFade = 0.25;    // ease-in-out, keyed on the overlay's state
constexpr double kBreath = 0.7;          // one swing of the listening glyph, auto-reversed
constexpr double kHalfSize = 0.5;        // a pointing caption grows from half its size

double smoothstep(double u) {
    return u * u * (3 - 2 * u);
}

double breathScale(double phase) {
    const double p = std::fmod(phase, 2 * kBreath);
    const double u = p < kBreath ? p / kBreath : (2 * kBreath - p) / kBreath;
    return 0.9 + 0.2 * smoothstep(u);
}
}  // namespace

bool Spring2D::step(double dt, double response, double dampingFraction) {
    const double omega = 2 * std::numbers::pi / response;
    const double stiffness = omega * omega;
    const double damping = 2 * dampingFraction * omega;
    // Small sub-steps keep the integration stable at the spring's stiffness.
    int steps = std::max(1, static_cast<int>(std::ceil(dt / (1.0 / 480))));
    const double h = dt / steps;
    for (int i = 0; i < steps; ++i) {
        velocity.x += (-stiffness * (value.x - target.x) - damping * velocity.x) * h;
        velocity.y += (-stiffness * (value.y - target.y) - damping * velocity.y) * h;
        value.x += velocity.x * h;
        value.y += velocity.y * h;
    }
    const bool resting = std::hypot(value.x - target.x, value.y - target.y) < 0.05 &&
                         std::hypot(velocity.x, velocity.y) < 0.5;
    if (resting) snap(target);
    return !resting;
}

void Fade::retarget(double target, double seconds, Curve c) {
    if (target == to) return;
    from = value;
    to = target;
    elapsed = 0;
    duration = seconds;
    curve = c;
}

bool Fade::step(double dt) {
    if (elapsed >= duration) {
        value = to;
        return false;
    }
    elapsed = std::min(duration, elapsed + dt);
    const double u = elapsed / duration;
    const double eased = curve == Curve::easeIn ? u * u : smoothstep(u);
    value = from + (to - from) * eased;
    return elapsed < duration;
}

OverlayAnimator::OverlayAnimator(MainQueue& queue, std::function<void(const OverlayFrame&)> onFrame)
    : queue_(queue), onFrame_(std::move(onFrame)) {}

void OverlayAnimator::setScene(const OverlayScene& scene) {
    const bool appeared = scene.companionActive && (!started_ || !scene_.companionActive);
    scene_ = scene;
    started_ = true;
    using C = Fade::Curve;

    if (appeared) {
        position_.snap(scene.cursorPosition);
    } else {
        position_.target = scene.cursorPosition;
    }

    if (!scene.companionActive) {
        // An inactive companion draws nothing at once; only the message keeps its place.
        for (Fade* f : {&arrow_, &waveform_, &thinking_, &caption_}) f->snap(0);
    } else {
        const auto look = ViewLayout::lookOf(scene.companionState);
        arrow_.retarget(look.arrowOpacity, kCompanionFade, C::easeIn);
        waveform_.retarget(look.waveform ? 1 : 0, kCompanionFade, C::easeIn);
        if (!look.waveform) breathPhase_ = 0;  // the glyph starts small again next time
        thinking_.retarget(look.thinkingAttachment ? 1 : 0, kCompanionFade, C::easeIn);
        if (look.thinkingAttachment) frame_.streamingText = scene.streamingText;
        const double captionTarget = look.caption ? 1 : 0;
        if (captionTarget != caption_.to) {
            // Appearing and disappearing both fade and scale between half and full size.
            captionScale_.retarget(look.caption ? 1 : kHalfSize, kCompanionFade, C::easeIn);
            if (look.caption && caption_.value == 0)
                captionScale_.from = captionScale_.value = kHalfSize;
        }
        caption_.retarget(captionTarget, kCompanionFade, C::easeIn);
        if (const auto* p = std::get_if<CompanionStates::Pointing>(&scene.companionState)) {
            frame_.caption = p->caption;
        }
    }

    if (const auto* m = std::get_if<OverlayStates::Message>(&scene.overlayState)) {
        frame_.messageIsError = false;
        frame_.messageText = m->text;
        message_.retarget(1, kMessageFade, C::easeInOut);
    } else if (const auto* e = std::get_if<OverlayStates::Error>(&scene.overlayState)) {
        frame_.messageIsError = true;
        frame_.messageText = e->text;
        message_.retarget(1, kMessageFade, C::easeInOut);
    } else {
        message_.retarget(0, kMessageFade, C::easeInOut);
    }

    if (stepMotion(0) || waveform_.to > 0) {
        if (!ticks_.isScheduled()) {
            lastTick_ = queue_.clock().now();
            ticks_ = queue_.every(fromSeconds(kTick), [this] { tick(); });
        }
    }
    publish();
}

void OverlayAnimator::tick() {
    const TimePoint now = queue_.clock().now();
    // A late tick moves by the time that really passed, but never jumps more than 0.1 s.
    const double dt = std::clamp(toSeconds(now - lastTick_), 0.0, 0.1);
    lastTick_ = now;
    const bool moving = advance(dt);
    publish();
    if (!moving) ticks_.cancel();
}

bool OverlayAnimator::stepMotion(double dt) {
    bool moving = false;
    if (dt > 0 || position_.value != position_.target) moving |= position_.step(dt);
    for (Fade* f : {&arrow_, &waveform_, &thinking_, &caption_, &captionScale_, &message_}) {
        moving |= f->step(dt);
    }
    return moving;
}

bool OverlayAnimator::advance(double dt) {
    const bool moving = stepMotion(dt);
    // The listening glyph breathes for as long as it shows.
    const bool breathing = scene_.companionActive && waveform_.to > 0;
    if (breathing) breathPhase_ += dt;
    return moving || breathing;
}

void OverlayAnimator::publish() {
    OverlayFrame next = frame_;
    next.companionVisible = scene_.companionActive;
    next.companionPosition = position_.value;
    next.flightScale = scene_.flightScale;
    next.rotation = scene_.rotation;
    next.arrowOpacity = arrow_.value;
    next.waveformOpacity = waveform_.value;
    next.waveformScale = breathScale(breathPhase_);
    next.thinkingOpacity = thinking_.value;
    next.thinkingOffset = ViewLayout::thinkingOffset(scene_.cursorPosition, scene_.mainScreen);
    next.captionOpacity = caption_.value;
    next.captionScale = captionScale_.value == 0 ? 1 : captionScale_.value;
    next.captionOffset = ViewLayout::captionOffset(scene_.cursorPosition, scene_.mainScreen);
    next.messageOpacity = message_.value;
    next.messagePosition = {position_.value.x + ViewLayout::kMessageOffset.x,
                            position_.value.y + ViewLayout::kMessageOffset.y};
    if (published_ && next == frame_) return;  // nothing to redraw
    frame_ = std::move(next);
    published_ = true;
    if (onFrame_) onFrame_(frame_);
}

OverlayFrame OverlayAnimator::settledFrame(const OverlayScene& scene) {
    // Never ticks: the frame is stepped here by hand.
    struct StillQueue final : MainQueue {
        void post(std::function<void()>) override {}
        Timer postAfter(Duration, std::function<void()>) override { return {}; }
        Timer every(Duration, std::function<void()>) override { return {}; }
        bool isMainThread() const override { return true; }
        const Clock& clock() const override { return SystemClock::shared(); }
    } queue;
    OverlayAnimator animator(queue, nullptr);
    animator.setScene(scene);
    for (int i = 0; i < 600 && animator.stepMotion(kTick); ++i) {
    }
    animator.breathPhase_ = kBreath / 2;  // mid-breath: the glyph at its own size
    animator.publish();
    return animator.frame_;
}

}  // namespace nuvrel::qt
