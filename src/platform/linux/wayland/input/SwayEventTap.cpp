#include "platform/linux/wayland/input/SwayEventTap.h"

#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "core/Log.h"
#include "platform/linux/wayland/SwayReplies.h"
#include "platform/linux/x11/KeyPositions.h"

namespace nuvrel::wl {

namespace {

bool sameKeys(const sway::KeyBinding& a, const sway::KeyBinding& b) {
    return a.keys == b.keys && a.onRelease == b.onRelease;
}

}  // namespace

SwayEventTap::SwayEventTap(MainQueue& queue, std::string socketPath,
                           std::shared_ptr<x11::PostedKeys> ours)
    : queue_(queue),
      path_(std::move(socketPath)),
      ours_(std::move(ours)),
      chords_{EventFlags::control | EventFlags::option,
              EventFlags::control | EventFlags::option | EventFlags::command},
      act_(sway::ActKey{EventFlags::option, "a", 0}) {}

SwayEventTap::~SwayEventTap() {
    uninstall();
}

bool SwayEventTap::install(Handler handler) {
    uninstall();
    try {
        {
            std::lock_guard lock(mutex_);
            ipc_ = std::make_unique<sway::SwayIpc>(path_);
            removeRecordedLocked();
            delivery_ = std::make_shared<sway::SwayHotkeyDelivery>(queue_, std::move(handler));
            delivery_->setEnabled(enabled_);
            rebindLocked();
        }
        // Outside the lock: the subscription's thread takes it for every event.
        auto events = std::make_unique<sway::SwayEvents>(
            path_, std::vector<sway::EventType>{sway::EventType::Binding},
            [this](sway::EventType type, const std::string& payload) {
                if (type == sway::EventType::Binding) onEvent(payload);
            });
        if (!events->subscribed(sway::EventType::Binding))
            throw sway::SwayIpcError("sway refused the binding events");
        std::lock_guard lock(mutex_);
        events_ = std::move(events);
    } catch (const std::exception& e) {
        nvLog(LogLevel::warning, LogCategory::hotkey,
              "The sway key bindings could not be set up: %s", e.what());
        uninstall();
        return false;
    }
    return true;
}

void SwayEventTap::setEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
    if (delivery_) delivery_->setEnabled(enabled);
}

void SwayEventTap::uninstall() {
    std::unique_ptr<sway::SwayEvents> events;
    {
        std::lock_guard lock(mutex_);
        events = std::move(events_);
    }
    events.reset();  // joins the event thread, which takes the lock
    std::lock_guard lock(mutex_);
    if (delivery_) delivery_->stop();
    delivery_.reset();
    if (!ipc_) return;
    for (const auto& b : bound_) unbindLocked(b.binding);
    bound_.clear();
    ::unlink(recordPath().c_str());
    ipc_.reset();
}

void SwayEventTap::setSwallowedCombo(std::uint64_t modifiers, std::uint16_t keyCode) {
    std::lock_guard lock(mutex_);
    act_.reset();
    if (const x11::KeyPosition* position = x11::keyPositionForCode(keyCode)) {
        char name[64] = {};
        if (xkb_keysym_get_name(static_cast<xkb_keysym_t>(position->keysym), name, sizeof name) > 0)
            act_ = sway::ActKey{modifiers, name, keyCode};
    }
    rebindQuietlyLocked();
}

void SwayEventTap::setWatchedChords(const std::vector<std::uint64_t>& chords) {
    std::lock_guard lock(mutex_);
    chords_ = chords;
    rebindQuietlyLocked();
}

std::vector<sway::HotkeyBinding> SwayEventTap::bindings() const {
    std::lock_guard lock(mutex_);
    return bound_;
}

void SwayEventTap::onEvent(const std::string& payload) {
    auto command = sway::parseBindingCommand(payload);
    if (!command) return;
    auto tag = sway::tagOfCommand(*command);
    if (!tag) return;
    std::lock_guard lock(mutex_);
    auto it = std::find_if(bound_.begin(), bound_.end(),
                           [&](const sway::HotkeyBinding& b) { return b.binding.tag == *tag; });
    if (it == bound_.end() || !delivery_) return;
    if (ours_ && ours_->takeIfPosted(it->completingKey, !it->binding.onRelease)) return;
    delivery_->fire(it->event);
}

void SwayEventTap::unbindLocked(const sway::KeyBinding& binding) {
    auto command = sway::unbindCommand(binding);
    if (!command) return;
    try {
        ipc_->command(*command);
    } catch (const sway::SwayIpcError&) {
        // sway went away, and our bindings with it.
    }
}

void SwayEventTap::rebindQuietlyLocked() {
    if (!ipc_) return;
    try {
        rebindLocked();
    } catch (const sway::SwayIpcError& e) {
        nvLog(LogLevel::warning, LogCategory::hotkey,
              "The sway key bindings could not be changed: %s", e.what());
    }
}

void SwayEventTap::rebindLocked() {
    const auto wanted = sway::hotkeyBindings(chords_, act_);
    for (const auto& b : bound_) {
        const bool kept = std::any_of(wanted.begin(), wanted.end(), [&](const auto& w) {
            return sameKeys(w.binding, b.binding);
        });
        if (!kept) unbindLocked(b.binding);
    }
    bound_.clear();
    for (const auto& w : wanted) {
        // Each on its own, so that one refused binding does not take the others along.
        auto results = ipc_->command(*sway::bindCommand(w.binding));
        if (results.size() == 1 && results[0].success) {
            bound_.push_back(w);
        } else {
            nvLog(LogLevel::warning, LogCategory::hotkey, "sway refused the key binding %s: %s",
                  w.binding.keys.c_str(), results.empty() ? "" : results[0].error.c_str());
        }
    }
    recordLocked();
}

std::string SwayEventTap::recordPath() const {
    // The socket lies directly in the private runtime folder (checked when it was found).
    return path_.substr(0, path_.rfind('/') + 1) + "nuvrel-sway-bindings";
}

void SwayEventTap::recordLocked() const {
    const std::string path = recordPath();
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << path_ << '\n';
        for (const auto& b : bound_)
            out << (b.binding.onRelease ? "release " : "press ") << b.binding.keys << '\n';
        if (!out) return;
    }
    std::rename(temporary.c_str(), path.c_str());
}

void SwayEventTap::removeRecordedLocked() {
    std::ifstream in(recordPath());
    std::string socket;
    if (!in || !std::getline(in, socket) || socket != path_) return;  // another sway's
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string kind = line.substr(0, space);
        sway::KeyBinding binding{line.substr(space + 1), "", kind == "release"};
        if ((kind == "press" || kind == "release") && sway::validKeys(binding.keys))
            unbindLocked(binding);
    }
}

}  // namespace nuvrel::wl
