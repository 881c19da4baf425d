#pragma once
// Which application a window belongs to, as its "application id" (the application id) and
// localized name, from facts read off the window and its process.

#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/x11/DesktopEntries.h"

namespace nuvrel::x11 {

struct WindowFacts {
    std::optional<std::string> gtkApplicationId;  // _GTK_APPLICATION_ID
    std::optional<std::string> flatpakId;         // [Application] name= of /.flatpak-info
    std::string wmInstance;                       // WM_CLASS
    std::string wmClass;
    std::string program;  // the process's executable, without folders
    std::string argv0;    // its argv[0], without folders
};

struct AppIdentity {
    std::optional<std::string> appId;
    std::optional<std::string> displayName;
};

// Order: Flatpak id; _GTK_APPLICATION_ID naming a .desktop file; a .desktop file whose
// StartupWMClass, then Exec matches; _GTK_APPLICATION_ID alone; a .desktop file named after
// WM_CLASS; WM_CLASS itself. The name comes from the chosen .desktop file, else WM_CLASS.
AppIdentity resolveIdentity(const WindowFacts& facts, const DesktopIndex& index,
                            std::string_view locale);

// The Flatpak application id from the text of a /.flatpak-info file.
std::optional<std::string> flatpakIdFromInfo(std::string_view info);

}  // namespace nuvrel::x11
