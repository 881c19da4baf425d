#include "platform/linux/wayland/SwayBindings.h"

#include <algorithm>

namespace nuvrel::sway {

namespace {

bool alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Each '+'-separated part is a keysym or modifier name: letters, digits and '_'.
bool validKeysImpl(std::string_view keys) {
    if (keys.empty() || keys.size() > 128) return false;
    std::size_t start = 0;
    while (start <= keys.size()) {
        std::size_t end = keys.find('+', start);
        if (end == std::string_view::npos) end = keys.size();
        std::string_view part = keys.substr(start, end - start);
        if (part.empty() ||
            !std::all_of(part.begin(), part.end(), [](char c) { return alnum(c) || c == '_'; }))
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

bool validKeys(std::string_view keys) {
    return validKeysImpl(keys);
}

bool validTag(std::string_view tag) {
    return !tag.empty() && tag.size() <= 64 && alnum(tag.front()) &&
           std::all_of(tag.begin(), tag.end(), [](char c) { return alnum(c) || c == '-'; });
}

std::optional<std::string> bindCommand(const KeyBinding& binding) {
    if (!validKeys(binding.keys) || !validTag(binding.tag)) return std::nullopt;
    return std::string("bindsym --no-warn ") + (binding.onRelease ? "--release " : "--no-repeat ") +
           binding.keys + " nop " + binding.tag;
}

std::optional<std::string> unbindCommand(const KeyBinding& binding) {
    if (!validKeys(binding.keys)) return std::nullopt;
    return std::string("unbindsym ") + (binding.onRelease ? "--release " : "") + binding.keys;
}

std::optional<std::string> tagOfCommand(std::string_view command) {
    constexpr std::string_view prefix = "nop ";
    if (command.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view tag = command.substr(prefix.size());
    if (!validTag(tag)) return std::nullopt;
    return std::string(tag);
}

}  // namespace nuvrel::sway
