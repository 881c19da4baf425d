#include "platform/linux/x11/DesktopEntries.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace nuvrel::x11 {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The program Exec= runs: "env A=b prog %U" and "/usr/bin/prog" both give "prog".
std::string execProgram(std::string_view exec) {
    std::istringstream words{std::string(exec)};
    std::string word;
    bool afterEnv = false;
    while (words >> word) {
        if (!word.empty() && (word.front() == '"' || word.front() == '\'')) word.erase(0, 1);
        if (!word.empty() && (word.back() == '"' || word.back() == '\'')) word.pop_back();
        if (word == "env" && !afterEnv) {
            afterEnv = true;
            continue;
        }
        if (afterEnv && (word.find('=') != std::string::npos || word.starts_with("-"))) continue;
        auto slash = word.rfind('/');
        return slash == std::string::npos ? word : word.substr(slash + 1);
    }
    return {};
}

}  // namespace

std::optional<DesktopEntry> parseDesktopEntry(std::string id, std::string_view text) {
    DesktopEntry entry;
    entry.id = std::move(id);
    bool inGroup = false, seenGroup = false;
    std::string type;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            seenGroup = seenGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, eq));
        std::string value(trim(line.substr(eq + 1)));
        if (key == "Name") {
            entry.name = value;
        } else if (key.starts_with("Name[") && key.ends_with("]")) {
            entry.localizedNames[std::string(key.substr(5, key.size() - 6))] = value;
        } else if (key == "Exec") {
            entry.execName = execProgram(value);
        } else if (key == "StartupWMClass") {
            entry.startupWMClass = value;
        } else if (key == "Type") {
            type = value;
        }
    }
    if (!seenGroup || (!type.empty() && type != "Application")) return std::nullopt;
    return entry;
}

std::string displayName(const DesktopEntry& entry, std::string_view locale) {
    std::string loc(locale);
    std::string modifier;
    if (auto at = loc.find('@'); at != std::string::npos) {
        modifier = loc.substr(at);
        loc.erase(at);
    }
    if (auto dot = loc.find('.'); dot != std::string::npos) loc.erase(dot);
    std::string lang = loc.substr(0, loc.find('_'));
    for (const std::string& key : {loc + modifier, loc, lang + modifier, lang}) {
        if (key.empty()) continue;
        auto it = entry.localizedNames.find(key);
        if (it != entry.localizedNames.end() && !it->second.empty()) return it->second;
    }
    return entry.name;
}

std::string messagesLocale() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "C";
}

std::vector<std::filesystem::path> applicationFolders() {
    std::vector<std::filesystem::path> out;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::filesystem::path userData = dataHome && *dataHome ? std::filesystem::path(dataHome)
                                     : home ? std::filesystem::path(home) / ".local/share"
                                            : std::filesystem::path();
    if (!userData.empty()) {
        out.push_back(userData / "applications");
        out.push_back(userData / "flatpak/exports/share/applications");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    std::istringstream parts(dirs);
    std::string dir;
    while (std::getline(parts, dir, ':')) {
        if (!dir.empty()) out.push_back(std::filesystem::path(dir) / "applications");
    }
    out.push_back("/var/lib/flatpak/exports/share/applications");
    return out;
}

DesktopIndex DesktopIndex::scan(const std::vector<std::filesystem::path>& folders) {
    DesktopIndex index;
    std::set<std::string> seen;
    for (const auto& folder : folders) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) continue;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const auto& path = it->path();
            if (path.extension() != ".desktop" || !it->is_regular_file(ec)) continue;
            // The desktop-file id: the path below the folder, '/' replaced by '-'.
            std::string id =
                std::filesystem::relative(path, folder, ec).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            if (!seen.insert(id).second) continue;
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            if (auto entry = parseDesktopEntry(id, text.str())) index.entries_.push_back(*entry);
        }
    }
    return index;
}

const DesktopEntry* DesktopIndex::byId(std::string_view id) const {
    for (const auto& e : entries_) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

const DesktopEntry* DesktopIndex::byStartupWMClass(std::string_view wmClass) const {
    if (wmClass.empty()) return nullptr;
    for (const auto& e : entries_) {
        if (!e.startupWMClass.empty() && equalsIgnoringCase(e.startupWMClass, wmClass)) return &e;
    }
    return nullptr;
}

const DesktopEntry* DesktopIndex::byExec(std::string_view program) const {
    if (program.empty()) return nullptr;
    for (const auto& e : entries_) {
        if (e.execName == program) return &e;
    }
    return nullptr;
}

}  // namespace nuvrel::x11
