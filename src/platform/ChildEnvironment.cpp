#include "platform/ChildEnvironment.h"

#include <array>

namespace nuvrel {
namespace {

constexpr std::array<std::string_view, 27> kNames = {
    "PATH",
    "HOME",
    "USER",
    "LOGNAME",
    "SHELL",
    "LANG",
    "LANGUAGE",
    "TZ",
    "TMPDIR",
    "DISPLAY",
    "WAYLAND_DISPLAY",
    "XAUTHORITY",
    "DBUS_SESSION_BUS_ADDRESS",
    "XDG_RUNTIME_DIR",
    "XDG_CONFIG_HOME",
    "XDG_CONFIG_DIRS",
    "XDG_DATA_HOME",
    "XDG_DATA_DIRS",
    "XDG_CACHE_HOME",
    "XDG_STATE_HOME",
    "XDG_CURRENT_DESKTOP",
    "XDG_SESSION_TYPE",
    "XDG_SESSION_DESKTOP",
    "DESKTOP_SESSION",
    "BROWSER",
    "PULSE_SERVER",
    "LC_ALL",
};

}  // namespace

bool isChildEnvironmentName(std::string_view name) {
    for (std::string_view allowed : kNames) {
        if (name == allowed) return true;
    }
    // The locale categories (LC_CTYPE, LC_TIME, ...).
    if (name.starts_with("LC_") && name.size() > 3) {
        for (char c : name.substr(3)) {
            if (!(c >= 'A' && c <= 'Z') && c != '_') return false;
        }
        return true;
    }
    return false;
}

std::vector<std::string> childEnvironment(const char* const* entries) {
    std::vector<std::string> out;
    for (; entries && *entries; ++entries) {
        const std::string_view entry(*entries);
        const std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        if (isChildEnvironmentName(entry.substr(0, eq))) out.emplace_back(entry);
    }
    return out;
}

ChildEnvironmentBlock::ChildEnvironmentBlock(const char* const* entries)
    : entries_(childEnvironment(entries)) {
    for (auto& e : entries_) pointers_.push_back(e.data());
    pointers_.push_back(nullptr);
}

}  // namespace nuvrel
