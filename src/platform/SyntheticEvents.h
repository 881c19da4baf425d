#pragma once
// The event records a poster hands out before it posts them: the same plain records on every
// desktop (what differs is how each is posted).

#include <optional>

#include "platform/EventPosterPort.h"

namespace nuvrel {

// A mouse event at `at`; absent for the keyboard and scroll kinds.
inline std::optional<SyntheticEvent> mouseEventRecord(SyntheticEvent::Kind kind, Point at) {
    if (kind == SyntheticEvent::Kind::keyDown || kind == SyntheticEvent::Kind::keyUp ||
        kind == SyntheticEvent::Kind::scrollWheel) {
        return std::nullopt;
    }
    SyntheticEvent e;
    e.kind = kind;
    e.location = at;
    return e;
}

inline SyntheticEvent keyboardEventRecord(std::uint16_t keyCode, bool keyDown) {
    SyntheticEvent e;
    e.kind = keyDown ? SyntheticEvent::Kind::keyDown : SyntheticEvent::Kind::keyUp;
    e.keyCode = keyCode;
    return e;
}

inline SyntheticEvent scrollEventRecord(std::int32_t pixels) {
    SyntheticEvent e;
    e.kind = SyntheticEvent::Kind::scrollWheel;
    e.scrollPixels = pixels;
    return e;
}

}  // namespace nuvrel
