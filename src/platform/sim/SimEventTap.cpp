#include "platform/sim/SimEventTap.h"

namespace nuvrel {

bool SimEventTap::install(Handler handler) {
    std::lock_guard lock(mutex_);
    if (installFails_) return false;
    handler_ = std::move(handler);
    enabled_ = false;  // a new tap starts disabled until the program enables it
    ++installs_;
    return true;
}

void SimEventTap::setEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    enableCalls_.push_back(enabled);
    if (handler_) enabled_ = enabled;
}

void SimEventTap::uninstall() {
    std::lock_guard lock(mutex_);
    if (handler_) ++uninstalls_;
    handler_.reset();
    enabled_ = false;
}

void SimEventTap::setInstallFails(bool fails) {
    std::lock_guard lock(mutex_);
    installFails_ = fails;
}

TapDecision SimEventTap::pressModifiers(std::uint64_t flags) {
    std::uint64_t now;
    {
        std::lock_guard lock(mutex_);
        held_ |= flags;
        now = held_;
    }
    return send({TapEvent::flagsChanged, now, 0}, false);
}

TapDecision SimEventTap::releaseModifiers(std::uint64_t flags) {
    std::uint64_t now;
    {
        std::lock_guard lock(mutex_);
        held_ &= ~flags;
        now = held_;
    }
    return send({TapEvent::flagsChanged, now, 0}, false);
}

TapDecision SimEventTap::keyDown(std::uint16_t keyCode) {
    return send({TapEvent::keyDown, heldFlags(), keyCode}, false);
}

TapDecision SimEventTap::deliver(const TapEvent& event) {
    return send(event, false);
}

TapDecision SimEventTap::disableByTimeout() {
    return systemDisable(TapEvent::tapDisabledByTimeout);
}

TapDecision SimEventTap::disableByUserInput() {
    return systemDisable(TapEvent::tapDisabledByUserInput);
}

TapDecision SimEventTap::systemDisable(std::uint32_t type) {
    {
        std::lock_guard lock(mutex_);
        if (!handler_) return TapDecision::pass;
        enabled_ = false;
    }
    return send({type, heldFlags(), 0}, true);
}

TapDecision SimEventTap::send(const TapEvent& event, bool evenWhenDisabled) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        if (!handler_ || (!enabled_ && !evenWhenDisabled)) return TapDecision::pass;
        handler = *handler_;
    }
    // Called without the lock: the handler may enable or remove the tap.
    const TapDecision decision = handler(event);
    if (decision == TapDecision::swallow) {
        std::lock_guard lock(mutex_);
        swallowed_.push_back(event);
    }
    return decision;
}

std::uint64_t SimEventTap::heldFlags() const {
    std::lock_guard lock(mutex_);
    return held_;
}

bool SimEventTap::isInstalled() const {
    std::lock_guard lock(mutex_);
    return handler_.has_value();
}

bool SimEventTap::isEnabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

int SimEventTap::installCount() const {
    std::lock_guard lock(mutex_);
    return installs_;
}

int SimEventTap::uninstallCount() const {
    std::lock_guard lock(mutex_);
    return uninstalls_;
}

std::vector<bool> SimEventTap::enableCalls() const {
    std::lock_guard lock(mutex_);
    return enableCalls_;
}

std::vector<TapEvent> SimEventTap::swallowed() const {
    std::lock_guard lock(mutex_);
    return swallowed_;
}

void SimEventTap::setSwallowedCombo(std::uint64_t modifiers, std::uint16_t keyCode) {
    std::lock_guard lock(mutex_);
    swallowedCombo_ = {modifiers, keyCode};
}

void SimEventTap::setWatchedChords(const std::vector<std::uint64_t>& chords) {
    std::lock_guard lock(mutex_);
    watchedChords_ = chords;
}

std::vector<std::uint64_t> SimEventTap::watchedChords() const {
    std::lock_guard lock(mutex_);
    return watchedChords_;
}

std::optional<std::pair<std::uint64_t, std::uint16_t>> SimEventTap::swallowedCombo() const {
    std::lock_guard lock(mutex_);
    return swallowedCombo_;
}

}  // namespace nuvrel
