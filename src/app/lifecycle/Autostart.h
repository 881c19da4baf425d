#pragma once
// "Start at login": the XDG autostart entry ($XDG_CONFIG_HOME/autostart/nuvrel.desktop) that
// desktop sessions read at login. Writing it switches start at login on; removing it, off.

#include <filesystem>
#include <string>

#include "core/Environment.h"

namespace nuvrel {

class Autostart {
  public:
    static constexpr const char* kFileName = "nuvrel.desktop";

    // The entry's path for this user: $XDG_CONFIG_HOME, else $HOME/.config.
    static std::filesystem::path entryPath(const Environment& environment = Environment::process());

    // The entry's text for `executable` (an absolute path; quoted as the desktop entry format
    // requires when it holds spaces or quotes).
    static std::string entryText(const std::filesystem::path& executable);

    static bool isEnabled(const Environment& environment = Environment::process());
    // Writes (atomically) or removes the entry; false with `error` set when that failed.
    static bool setEnabled(bool enabled, const std::filesystem::path& executable,
                           std::string& error,
                           const Environment& environment = Environment::process());
};

}  // namespace nuvrel
