#pragma once
// The freedesktop .desktop files that name installed applications: their ids, localized names,
// Exec commands and StartupWMClass. Used to turn a window into an application identity.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvrel::x11 {

struct DesktopEntry {
    std::string id;                                     // file id, e.g. "org.gnome.Calculator"
    std::string name;                                   // Name=
    std::map<std::string, std::string> localizedNames;  // Name[de]= ...
    std::string execName;                               // program of Exec=, without folders
    std::string startupWMClass;
};

// Parses the [Desktop Entry] group; absent when it has none or it is not an application.
std::optional<DesktopEntry> parseDesktopEntry(std::string id, std::string_view text);

// Name for a locale such as "de_DE.UTF-8@euro": Name[de_DE@euro], Name[de_DE], Name[de@euro],
// Name[de], then Name.
std::string displayName(const DesktopEntry& entry, std::string_view locale);

// The user's message locale from LC_ALL / LC_MESSAGES / LANG.
std::string messagesLocale();

// "applications" folders by XDG precedence: $XDG_DATA_HOME, then $XDG_DATA_DIRS (with the
// Flatpak export folders, which the default list lacks).
std::vector<std::filesystem::path> applicationFolders();

class DesktopIndex {
  public:
    // Reads every .desktop file below the folders; an id found twice keeps the first folder's.
    static DesktopIndex scan(const std::vector<std::filesystem::path>& folders);

    const DesktopEntry* byId(std::string_view id) const;
    // The first entry whose StartupWMClass equals `wmClass` (case-insensitive).
    const DesktopEntry* byStartupWMClass(std::string_view wmClass) const;
    // The first entry whose Exec program equals `program`.
    const DesktopEntry* byExec(std::string_view program) const;
    std::size_t size() const { return entries_.size(); }

  private:
    std::vector<DesktopEntry> entries_;
};

}  // namespace nuvrel::x11
