#include "screen/ActionExecutor.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "core/Errors.h"
#include "core/Log.h"
#include "core/text/Case.h"
#include "core/text/Graphemes.h"
#include "core/text/Utf8.h"

namespace nuvrel {
namespace {

using namespace std::chrono_literals;

constexpr auto kPauseBeforeClick = 100ms;
constexpr auto kPauseBetweenClicks = 50ms;
constexpr std::int64_t kPixelsPerLine = 40;

const std::map<std::string_view, std::string_view>& aliases() {
    static const std::map<std::string_view, std::string_view> table = {
        {"super", "cmd"},      {"command", "cmd"},        {"control", "ctrl"},
        {"alt", "option"},     {"backspace", "delete"},   {"esc", "escape"},
        {"page_up", "pageup"}, {"page_down", "pagedown"},
    };
    return table;
}

std::string_view aliased(std::string_view name) {
    const auto it = aliases().find(name);
    return it == aliases().end() ? name : it->second;
}

const std::map<std::string_view, std::uint64_t>& modifierFlags() {
    static const std::map<std::string_view, std::uint64_t> table = {
        {"super", EventFlags::command},   {"cmd", EventFlags::command},
        {"command", EventFlags::command}, {"ctrl", EventFlags::control},
        {"control", EventFlags::control}, {"alt", EventFlags::option},
        {"option", EventFlags::option},   {"shift", EventFlags::shift},
    };
    return table;
}

bool isModifier(std::string_view name) {
    return modifierFlags().contains(name);
}

const std::map<std::string_view, std::uint16_t>& keyCodes() {
    static const std::map<std::string_view, std::uint16_t> table = {
        {"return", 36},     {"enter", 36},     {"tab", 48},
        {"space", 49},      {"escape", 53},    {"esc", 53},
        {"delete", 51},     {"backspace", 51}, {"forwarddelete", 117},
        {"up", 126},        {"down", 125},     {"left", 123},
        {"right", 124},     {"home", 115},     {"end", 119},
        {"pageup", 116},    {"page_up", 116},  {"pagedown", 121},
        {"page_down", 121}, {"f1", 122},       {"f2", 120},
        {"f3", 99},         {"f4", 118},       {"f5", 96},
        {"f6", 97},         {"f7", 98},        {"f8", 100},
        {"f9", 101},        {"f10", 109},      {"f11", 103},
        {"f12", 111},       {"super", 55},     {"cmd", 55},
        {"command", 55},    {"a", 0},          {"s", 1},
        {"d", 2},           {"f", 3},          {"h", 4},
        {"g", 5},           {"z", 6},          {"x", 7},
        {"c", 8},           {"v", 9},          {"b", 11},
        {"q", 12},          {"w", 13},         {"e", 14},
        {"r", 15},          {"y", 16},         {"t", 17},
        {"1", 18},          {"2", 19},         {"3", 20},
        {"4", 21},          {"6", 22},         {"5", 23},
        {"9", 25},          {"7", 26},         {"8", 28},
        {"0", 29},          {"o", 31},         {"u", 32},
        {"i", 34},          {"p", 35},         {"l", 37},
        {"j", 38},          {"k", 40},         {"n", 45},
        {"m", 46},
    };
    return table;
}

// The names people read on a Linux desktop; other pieces are shown as written.
const std::map<std::string_view, std::string_view>& keyLabels() {
    static const std::map<std::string_view, std::string_view> table = {
        {"cmd", "Super"},        {"command", "Super"},
        {"super", "Super"},      {"ctrl", "Ctrl"},
        {"control", "Ctrl"},     {"option", "Alt"},
        {"alt", "Alt"},          {"shift", "Shift"},
        {"return", "Enter"},     {"enter", "Enter"},
        {"tab", "Tab"},          {"escape", "Esc"},
        {"esc", "Esc"},          {"space", "Space"},
        {"delete", "Backspace"}, {"backspace", "Backspace"},
    };
    return table;
}

// The block list, kept in normalized form.
const std::set<std::string>& blockedCombos() {
    static const std::set<std::string> table = [] {
        std::set<std::string> normalized;
        for (std::string_view entry :
             {"cmd+q", "cmd+w", "cmd+shift+q", "cmd+backspace", "cmd+delete", "cmd+shift+delete",
              "cmd+shift+backspace", "cmd+option+escape", "cmd+option+esc", "ctrl+cmd+q",
              // What quits, closes, locks or leaves the session on a Linux desktop, where
              // cmd is posted as Super. Backspace and Delete share a name once normalized.
              "ctrl+q", "ctrl+shift+q", "ctrl+w", "ctrl+shift+w", "alt+f4", "ctrl+alt+delete",
              "ctrl+alt+escape", "super+l", "ctrl+alt+l",
              // What opens or switches applications or runs commands: act mode stays in the
              // window it started in. Launchers and run dialogs (GNOME, KDE, Xfce, i3/sway),
              // terminals, window and workspace switching, the window menu, show desktop.
              "super", "super+a", "super+d", "super+e", "super+r", "super+t", "super+space",
              "super+return", "super+shift+return", "super+tab", "super+shift+tab", "super+pageup",
              "super+pagedown", "super+shift+pageup", "super+shift+pagedown", "alt+f1", "alt+f2",
              "alt+f3", "alt+space", "alt+tab", "alt+shift+tab", "alt+escape", "alt+shift+escape",
              "alt+grave", "ctrl+escape", "ctrl+shift+escape", "ctrl+alt+t", "ctrl+alt+d",
              "ctrl+alt+tab", "ctrl+alt+shift+tab", "ctrl+alt+up", "ctrl+alt+down", "ctrl+alt+left",
              "ctrl+alt+right", "ctrl+alt+shift+up", "ctrl+alt+shift+down", "ctrl+alt+shift+left",
              "ctrl+alt+shift+right", "super+enter", "super+shift+enter", "alt+`"}) {
            normalized.insert(ActionExecutor::normalizeCombo(ActionExecutor::comboNames(entry)));
        }
        for (int n = 1; n <= 12; ++n) {
            normalized.insert(ActionExecutor::normalizeCombo(
                ActionExecutor::comboNames("ctrl+alt+f" + std::to_string(n))));
        }
        // Super with a number starts or raises the dock's n-th application, with Shift or Ctrl
        // it moves between workspaces.
        for (int n = 0; n <= 9; ++n) {
            for (std::string_view mods : {"super+", "super+shift+", "super+ctrl+", "super+alt+"}) {
                normalized.insert(ActionExecutor::normalizeCombo(
                    ActionExecutor::comboNames(std::string(mods) + std::to_string(n))));
            }
        }
        return normalized;
    }();
    return table;
}

std::vector<std::string_view> splitPlus(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t plus = std::min(text.find('+', from), text.size());
        if (plus > from) pieces.push_back(text.substr(from, plus - from));
        from = plus + 1;
    }
    return pieces;
}

void sleepOrThrow(const CancelToken& token, Duration pause) {
    if (!token.sleepFor(pause)) throw CancellationError();
}

SyntheticEvent::Kind downKind(ActionExecutor::MouseButton b) {
    return b == ActionExecutor::MouseButton::left ? SyntheticEvent::Kind::leftMouseDown
                                                  : SyntheticEvent::Kind::rightMouseDown;
}

SyntheticEvent::Kind upKind(ActionExecutor::MouseButton b) {
    return b == ActionExecutor::MouseButton::left ? SyntheticEvent::Kind::leftMouseUp
                                                  : SyntheticEvent::Kind::rightMouseUp;
}

}  // namespace

void ActionExecutor::postClick(Point at, MouseButton button, int clickCount,
                               const CancelToken& token) {
    if (auto move = poster_.createMouseEvent(SyntheticEvent::Kind::mouseMoved, at))
        poster_.post(*move);
    sleepOrThrow(token, kPauseBeforeClick);
    for (int n = 1; n <= clickCount; ++n) {
        // Both events exist before either is posted, so a failed click posts nothing.
        auto down = poster_.createMouseEvent(downKind(button), at);
        auto up = poster_.createMouseEvent(upKind(button), at);
        if (!down || !up) throw ActionError::eventCreationFailed();
        down->clickState = n;
        up->clickState = n;
        poster_.post(*down);
        poster_.post(*up);
        if (n < clickCount) sleepOrThrow(token, kPauseBetweenClicks);
    }
}

std::optional<std::string> ActionExecutor::typingRefusal(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = text::nextCodePoint(text, i);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return "it holds control characters";
        if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
            return "it holds direction overrides";
    }
    if (text::characterCount(text) > maxTypedCharacters)
        return "it is longer than " + std::to_string(maxTypedCharacters) + " characters";
    return std::nullopt;
}

void ActionExecutor::typeText(std::string_view text, const CancelToken& token) {
    if (auto refusal = typingRefusal(text)) throw ActionError::textRefused(*refusal);
    // Keyboard events carry UTF-16, one user-perceived character each.
    const std::u16string u = text::toUtf16(text);
    const auto bounds = text::graphemeBoundaries(u);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        token.throwIfCancelled();
        auto down = poster_.createKeyboardEvent(0, true);
        if (!down) throw ActionError::eventCreationFailed();
        down->unicode.assign(u, bounds[i], bounds[i + 1] - bounds[i]);
        poster_.post(*down);
        auto up = poster_.createKeyboardEvent(0, false);
        if (!up) throw ActionError::eventCreationFailed();
        poster_.post(*up);
    }
}

std::vector<std::string> ActionExecutor::comboNames(std::string_view combo) {
    std::string lowered = text::lowercased(combo);
    lowered.erase(std::remove(lowered.begin(), lowered.end(), ' '), lowered.end());
    std::vector<std::string> names;
    for (std::string_view piece : splitPlus(lowered)) names.emplace_back(piece);
    return names;
}

std::string ActionExecutor::normalizeCombo(const std::vector<std::string>& names) {
    std::vector<std::string> modifiers;
    std::optional<std::string> key;
    for (const std::string& name : names) {
        const std::string mapped(aliased(name));
        if (isModifier(name)) {
            if (std::find(modifiers.begin(), modifiers.end(), mapped) == modifiers.end()) {
                modifiers.push_back(mapped);
            }
        } else {
            key = mapped;
        }
    }
    std::sort(modifiers.begin(), modifiers.end());
    std::string normalized;
    for (const std::string& m : modifiers) normalized += (normalized.empty() ? "" : "+") + m;
    if (key) normalized += (normalized.empty() ? "" : "+") + *key;
    return normalized;
}

bool ActionExecutor::isBlocked(std::string_view combo) {
    return blockedCombos().contains(normalizeCombo(comboNames(combo)));
}

std::optional<std::uint16_t> ActionExecutor::virtualKeyCode(std::string_view name) {
    const auto it = keyCodes().find(text::lowercased(name));
    if (it == keyCodes().end()) return std::nullopt;
    return it->second;
}

std::optional<std::uint64_t> ActionExecutor::modifierFlag(std::string_view name) {
    const auto it = modifierFlags().find(text::lowercased(name));
    if (it == modifierFlags().end()) return std::nullopt;
    return it->second;
}

ActionExecutor::KeyPress ActionExecutor::keyPressFor(std::string_view combo) {
    const std::string requested(combo);
    const auto names = comboNames(combo);
    const std::string normalized = normalizeCombo(names);
    if (blockedCombos().contains(normalized)) {
        std::string line = "ActionExecutor: BLOCKED destructive key combo '";
        line.append(requested).append("' (normalized: '").append(normalized).append("')");
        nvLogLine(LogLevel::warning, LogCategory::act, line);
        throw ActionError::destructiveComboBlocked(requested);
    }
    KeyPress press;
    std::optional<std::uint16_t> code;
    for (const std::string& name : names) {
        if (const auto flag = modifierFlags().find(name); flag != modifierFlags().end()) {
            press.flags |= flag->second;
        } else {
            code = virtualKeyCode(name);  // the last key decides, even when it has no code
        }
    }
    // "cmd" alone presses the Command key itself.
    if (!code && names.size() == 1) code = virtualKeyCode(names.front());
    if (!code) throw ActionError::unknownKey(requested);
    press.keyCode = *code;
    return press;
}

void ActionExecutor::pressKey(std::string_view combo) {
    const KeyPress press = keyPressFor(combo);
    auto down = poster_.createKeyboardEvent(press.keyCode, true);
    auto up = poster_.createKeyboardEvent(press.keyCode, false);
    if (!down || !up) throw ActionError::eventCreationFailed();
    down->flags = press.flags;
    up->flags = press.flags;
    poster_.post(*down);
    poster_.post(*up);
}

void ActionExecutor::postScroll(Point at, std::int64_t deltaY) {
    // The wheel value is 32 bits; a product that does not fit is refused before anything moves.
    constexpr std::int64_t maxLines = std::numeric_limits<std::int32_t>::max() / kPixelsPerLine;
    constexpr std::int64_t minLines = std::numeric_limits<std::int32_t>::min() / kPixelsPerLine;
    if (deltaY > maxLines || deltaY < minLines) throw ActionError::eventCreationFailed();
    if (auto move = poster_.createMouseEvent(SyntheticEvent::Kind::mouseMoved, at))
        poster_.post(*move);
    auto wheel = poster_.createScrollEvent(static_cast<std::int32_t>(deltaY * kPixelsPerLine));
    if (!wheel) throw ActionError::eventCreationFailed();
    poster_.post(*wheel);
}

void ActionExecutor::perform(const CUAction& action, const CancelToken& token) {
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, cu::Click>) {
                postClick(a.point, MouseButton::left, 1, token);
            } else if constexpr (std::is_same_v<A, cu::DoubleClick>) {
                postClick(a.point, MouseButton::left, 2, token);
            } else if constexpr (std::is_same_v<A, cu::RightClick>) {
                postClick(a.point, MouseButton::right, 1, token);
            } else if constexpr (std::is_same_v<A, cu::Type>) {
                typeText(a.text, token);
            } else if constexpr (std::is_same_v<A, cu::Key>) {
                pressKey(a.combo);
            } else {
                postScroll(a.point, a.deltaY);
            }
        },
        action);
}

std::string ActionExecutor::describe(const CUAction& action) {
    return std::visit(
        [](const auto& a) -> std::string {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, cu::Click>) {
                return "Clicking...";
            } else if constexpr (std::is_same_v<A, cu::DoubleClick>) {
                return "Double-clicking...";
            } else if constexpr (std::is_same_v<A, cu::RightClick>) {
                return "Right-clicking...";
            } else if constexpr (std::is_same_v<A, cu::Type>) {
                const std::u16string u = text::toUtf16(a.text);
                const auto bounds = text::graphemeBoundaries(u);
                if (bounds.size() - 1 <= 20) return "Typing '" + a.text + "'...";
                return "Typing '" + text::toUtf8(std::u16string_view(u).substr(0, bounds[17])) +
                       "...'...";
            } else if constexpr (std::is_same_v<A, cu::Key>) {
                return "Pressing " + formatKeyCombo(a.combo) + "...";
            } else {
                return a.deltaY > 0 ? "Scrolling up..." : "Scrolling down...";
            }
        },
        action);
}

std::string ActionExecutor::formatKeyCombo(std::string_view combo) {
    std::string out;
    for (std::string_view piece : splitPlus(combo)) {
        if (!out.empty()) out += '+';
        const std::string lowered = text::lowercased(piece);
        if (const auto it = keyLabels().find(lowered); it != keyLabels().end()) {
            out += it->second;
            continue;
        }
        out += text::characterCount(piece) == 1 ? text::uppercased(piece) : std::string(piece);
    }
    return out;
}

}  // namespace nuvrel
