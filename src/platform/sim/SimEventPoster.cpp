#include "platform/sim/SimEventPoster.h"

#include "platform/SyntheticEvents.h"

namespace nuvrel {

bool SimEventPoster::mayCreate(SyntheticEvent::Kind kind) {
    std::lock_guard lock(mutex_);
    const auto it = remaining_.find(kind);
    if (it == remaining_.end()) return true;
    if (it->second == 0) return false;
    --it->second;
    return true;
}

std::optional<SyntheticEvent> SimEventPoster::createMouseEvent(SyntheticEvent::Kind kind,
                                                               Point at) {
    if (!mayCreate(kind)) return std::nullopt;
    SyntheticEvent event;
    event.kind = kind;
    event.location = at;
    return event;
}

std::optional<SyntheticEvent> SimEventPoster::createKeyboardEvent(std::uint16_t keyCode,
                                                                  bool keyDown) {
    const auto kind = keyDown ? SyntheticEvent::Kind::keyDown : SyntheticEvent::Kind::keyUp;
    if (!mayCreate(kind)) return std::nullopt;
    return keyboardEventRecord(keyCode, keyDown);
}

std::optional<SyntheticEvent> SimEventPoster::createScrollEvent(std::int32_t pixels) {
    if (!mayCreate(SyntheticEvent::Kind::scrollWheel)) return std::nullopt;
    return scrollEventRecord(pixels);
}

void SimEventPoster::post(const SyntheticEvent& event) {
    const TimePoint now = clock_.now();
    std::function<void(const SyntheticEvent&)> observer;
    {
        std::lock_guard lock(mutex_);
        posted_.push_back({event, now});
        observer = observer_;
    }
    if (observer) observer(event);
}

void SimEventPoster::setObserver(std::function<void(const SyntheticEvent&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void SimEventPoster::failCreating(SyntheticEvent::Kind kind, std::size_t succeedFirst) {
    std::lock_guard lock(mutex_);
    remaining_[kind] = succeedFirst;
}

std::vector<SimEventPoster::Posted> SimEventPoster::posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
}

std::vector<SyntheticEvent> SimEventPoster::postedEvents() const {
    std::lock_guard lock(mutex_);
    std::vector<SyntheticEvent> events;
    for (const auto& p : posted_) events.push_back(p.event);
    return events;
}

SyntheticEvent SimEventPoster::mouseEvent(SyntheticEvent::Kind kind, Point at,
                                          std::int64_t clickState) {
    SyntheticEvent e;
    e.kind = kind;
    e.location = at;
    e.clickState = clickState;
    return e;
}

SyntheticEvent SimEventPoster::keyEvent(SyntheticEvent::Kind kind, std::uint16_t keyCode,
                                        std::uint64_t flags, std::u16string text) {
    SyntheticEvent e;
    e.kind = kind;
    e.keyCode = keyCode;
    e.flags = flags;
    e.unicode = std::move(text);
    return e;
}

}  // namespace nuvrel
