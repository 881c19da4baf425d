#include "app/lifecycle/Autostart.h"

#include <fstream>
#include <string_view>
#include <system_error>

namespace nuvrel {

namespace {

// The Exec key's quoting: an argument holding any reserved character goes inside double
// quotes, where `"`, `` ` ``, `$` and `\` take a backslash; the key's value is a string, so
// each such backslash is written doubled and a line break or tab as its escape (a raw line
// break would end the key and start another); a literal percent sign is doubled.
std::string execArgument(const std::string& path) {
    constexpr std::string_view kReserved = " \t\n\r\"'\\><~|&;$*?#()`";
    const bool needsQuotes = path.find_first_of(kReserved) != std::string::npos;
    std::string out;
    if (needsQuotes) out += '"';
    for (char c : path) {
        switch (c) {
            case '%':
                out += "%%";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\r':
                out += "\\r";
                continue;
            default:
                break;
        }
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) out += "\\\\";
        out += c;
    }
    if (needsQuotes) out += '"';
    return out;
}

}  // namespace

std::filesystem::path Autostart::entryPath(const Environment& environment) {
    std::filesystem::path base;
    if (auto config = environment.get("XDG_CONFIG_HOME");
        config && !config->empty() && config->front() == '/') {
        base = *config;
    } else {
        base = std::filesystem::path(environment.get("HOME").value_or("")) / ".config";
    }
    return base / "autostart" / kFileName;
}

std::string Autostart::entryText(const std::filesystem::path& executable) {
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=Nuvrel\n";
    text += "Comment=Voice assistant that shows where to click\n";
    text += "Exec=" + execArgument(executable.string()) + "\n";
    text += "Icon=nuvrel\n";
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

bool Autostart::isEnabled(const Environment& environment) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(entryPath(environment), ignored);
}

bool Autostart::setEnabled(bool enabled, const std::filesystem::path& executable,
                           std::string& error, const Environment& environment) {
    const auto path = entryPath(environment);
    std::error_code code;
    if (!enabled) {
        std::filesystem::remove(path, code);
        if (code) error = "cannot remove " + path.string() + ": " + code.message();
        return !code;
    }
    std::filesystem::create_directories(path.parent_path(), code);
    if (code) {
        error = "cannot create " + path.parent_path().string() + ": " + code.message();
        return false;
    }
    const auto temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << entryText(executable);
        if (!out.flush()) {
            error = "cannot write " + temporary;
            std::filesystem::remove(temporary, code);
            return false;
        }
    }
    std::filesystem::rename(temporary, path, code);
    if (code) {
        error = "cannot write " + path.string() + ": " + code.message();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

}  // namespace nuvrel
