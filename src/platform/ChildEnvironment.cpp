#include "platform/ChildEnvironment.h"

#include <array>
#include <string>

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

namespace {

// PATH without its empty and relative entries, which name whatever folder the child runs in.
std::string absolutePathEntries(std::string_view value) {
    std::string out;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find(':', start);
        if (end == std::string_view::npos) end = value.size();
        const std::string_view dir = value.substr(start, end - start);
        if (!dir.empty() && dir.front() == '/') {
            if (!out.empty()) out += ':';
            out += dir;
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

std::vector<std::string> childEnvironment(const char* const* entries) {
    std::vector<std::string> out;
    for (; entries && *entries; ++entries) {
        const std::string_view entry(*entries);
        const std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view name = entry.substr(0, eq);
        if (!isChildEnvironmentName(name)) continue;
        if (name == "PATH") {
            out.push_back("PATH=" + absolutePathEntries(entry.substr(eq + 1)));
        } else {
            out.emplace_back(entry);
        }
    }
    return out;
}

ChildEnvironmentBlock::ChildEnvironmentBlock(const char* const* entries)
    : entries_(childEnvironment(entries)) {
    for (auto& e : entries_) pointers_.push_back(e.data());
    pointers_.push_back(nullptr);
}

}  // namespace nuvrel
