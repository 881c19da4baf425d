#pragma once
// Performs the actions of act mode as synthetic input: mouse moves and clicks, typed text, key
// combinations and scrolling, posted through the EventPosterPort as hardware input would arrive.
// A block list keeps a confused or misled model from quitting, closing or deleting with a
// shortcut, and from opening or switching applications or running commands with one.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/CUAction.h"
#include "core/records/Geometry.h"
#include "core/runtime/CancelToken.h"
#include "platform/EventPosterPort.h"

namespace nuvrel {

// Failures of synthetic input; what() is the text shown to the user.
class ActionError : public std::runtime_error {
  public:
    enum class Kind { unknownKey, destructiveComboBlocked, eventCreationFailed, textRefused };

    static ActionError unknownKey(const std::string& combo) {
        return {Kind::unknownKey, combo, "Unknown key: " + combo};
    }
    static ActionError destructiveComboBlocked(const std::string& combo) {
        return {Kind::destructiveComboBlocked, combo, "Blocked destructive key combo: " + combo};
    }
    static ActionError eventCreationFailed() {
        return {Kind::eventCreationFailed, {}, "Failed to create CGEvent"};
    }
    // Text that would press keys (control characters), reorder what is shown (bidi
    // overrides) or hold the keyboard too long; nothing of it is typed.
    static ActionError textRefused(const std::string& reason) {
        return {Kind::textRefused, {}, "Refused to type text: " + reason};
    }

    Kind kind() const { return kind_; }
    // The combination as requested (unknownKey, destructiveComboBlocked); empty otherwise.
    const std::string& payload() const { return payload_; }
    std::string localizedDescription() const { return what(); }

  private:
    ActionError(Kind kind, std::string payload, const std::string& message)
        : std::runtime_error(message), kind_(kind), payload_(std::move(payload)) {}
    Kind kind_;
    std::string payload_;
};

class ActionExecutor {
  public:
    enum class MouseButton { left, right };

    // What pressing a combination posts: one key down and up with these flags.
    struct KeyPress {
        std::uint16_t keyCode = 0;
        std::uint64_t flags = 0;
        bool operator==(const KeyPress&) const = default;
    };

    // The poster is the event source every event is created from; it must outlive this.
    explicit ActionExecutor(EventPosterPort& poster) : poster_(poster) {}

    // Move, 100 ms, then per click down/up with click state n, 50 ms between clicks. The
    // pauses sleep on the token's clock and end with CancellationError when it is cancelled.
    void postClick(Point at, MouseButton button, int clickCount, const CancelToken& token);
    // The most user-perceived characters one type action may hold.
    static constexpr std::size_t maxTypedCharacters = 256;

    // One key down (carrying the character's UTF-16 text) and up per user-perceived character.
    // Text read off the screen can reach this, so it never presses keys: control and bidi
    // override characters and text over maxTypedCharacters throw textRefused before anything
    // is posted (Enter, Tab and Escape are key actions of their own). Cancelling the token
    // stops it between characters with CancellationError.
    void typeText(std::string_view text, const CancelToken& token);
    // Why `text` may not be typed, or nothing when it may.
    static std::optional<std::string> typingRefusal(std::string_view text);
    // "cmd+shift+t" and the like; throws destructiveComboBlocked, unknownKey.
    void pressKey(std::string_view combo);
    // Lines, positive up; 40 pixels per line.
    void postScroll(Point at, std::int64_t deltaY);
    // One act-mode action: click, double click, right click, type, key or scroll.
    void perform(const CUAction& action, const CancelToken& token);

    // A short progressive sentence for the interface, e.g. "Clicking...".
    static std::string describe(const CUAction& action);
    // "cmd+shift+t" -> "Super+Shift+T": Linux key names, single characters upper-cased,
    // other names as written.
    static std::string formatKeyCombo(std::string_view combo);

    // The names of a combination: lower-cased, spaces removed, split at "+", empty ones dropped.
    static std::vector<std::string> comboNames(std::string_view combo);
    // Aliased modifiers in sorted order, then the key: "cmd+shift+delete".
    static std::string normalizeCombo(const std::vector<std::string>& names);
    static bool isBlocked(std::string_view combo);
    // The virtual key code (ANSI positions) of a lower-cased key name, if it has one.
    static std::optional<std::uint16_t> virtualKeyCode(std::string_view name);
    // The flag bit of a lower-cased modifier name ("ctrl", "super", "alt" ...), if it is one.
    static std::optional<std::uint64_t> modifierFlag(std::string_view name);
    // What pressKey posts for `combo`, without posting. Logs and throws
    // destructiveComboBlocked for a blocked combination; throws unknownKey.
    static KeyPress keyPressFor(std::string_view combo);

  private:
    EventPosterPort& poster_;
};

}  // namespace nuvrel
