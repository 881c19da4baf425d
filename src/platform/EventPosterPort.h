#pragma once
// Synthetic input: mouse events at top-left global points, keyboard events by virtual key code
// (ANSI positions) with the EventFlags bits, scroll in pixels.

#include <cstdint>
#include <optional>
#include <string>

#include "core/records/Geometry.h"

namespace nuvrel {

namespace EventFlags {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;    // Alt
inline constexpr std::uint64_t command = 0x100000;  // Super
}  // namespace EventFlags

struct SyntheticEvent {
    enum class Kind {
        mouseMoved,
        leftMouseDown,
        leftMouseUp,
        rightMouseDown,
        rightMouseUp,
        keyDown,
        keyUp,
        scrollWheel
    };
    Kind kind = Kind::mouseMoved;
    Point location;                 // mouse events
    std::int64_t clickState = 0;    // mouse down/up: 1 for a single click, 2 for the second ...
    std::uint16_t keyCode = 0;      // keyboard events
    std::uint64_t flags = 0;        // modifier flags
    std::u16string unicode;         // keyboard events: text to type instead of the key
    std::int32_t scrollPixels = 0;  // scroll: positive up

    bool operator==(const SyntheticEvent&) const = default;
};

class EventPosterPort {
  public:
    virtual ~EventPosterPort() = default;
    // Creating an event may fail (no event source); absent then.
    virtual std::optional<SyntheticEvent> createMouseEvent(SyntheticEvent::Kind kind, Point at) = 0;
    virtual std::optional<SyntheticEvent> createKeyboardEvent(std::uint16_t keyCode,
                                                              bool keyDown) = 0;
    virtual std::optional<SyntheticEvent> createScrollEvent(std::int32_t pixels) = 0;
    // Posts the event as hardware input would arrive.
    virtual void post(const SyntheticEvent& event) = 0;
};

}  // namespace nuvrel
