#pragma once
// What the overlay shows besides the companion: a message bubble, an error pill, or nothing.

#include <string>
#include <variant>

namespace nuvrel {

namespace OverlayStates {
struct Message {
    std::string text;
    bool operator==(const Message&) const = default;
};
struct Error {
    std::string text;
    bool operator==(const Error&) const = default;
};
struct Hidden {
    bool operator==(const Hidden&) const = default;
};
}  // namespace OverlayStates

using OverlayState =
    std::variant<OverlayStates::Hidden, OverlayStates::Message, OverlayStates::Error>;

// "message", "error" or "hidden".
const char* caseName(const OverlayState& state);
// The message's or error's text; empty when hidden.
std::string textOf(const OverlayState& state);

}  // namespace nuvrel
