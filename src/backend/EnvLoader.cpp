#include "backend/EnvLoader.h"

#include <algorithm>

#include "core/Log.h"
#include "core/text/Utf8.h"

namespace nuvrel::EnvLoader {
namespace {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Only our own settings: a .env must not be able to set LD_PRELOAD, PATH or
// AT_SPI_BUS_ADDRESS for us and every program we start.
bool isAcceptedName(std::string_view name) {
    if (!name.starts_with("NUVREL_") && !name.starts_with("SUPABASE_")) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

}  // namespace

std::vector<std::filesystem::path> candidates(
    const std::filesystem::path& executableFolder, const std::filesystem::path& configFolder,
    const std::filesystem::path& developmentSourceFolder) {
    std::vector<std::filesystem::path> out;
    if (!executableFolder.empty()) out.push_back(executableFolder / ".env");
    if (!configFolder.empty()) out.push_back(configFolder / ".env");
    if (!developmentSourceFolder.empty()) out.push_back(developmentSourceFolder / ".env");
    return out;
}

bool load(const std::vector<std::filesystem::path>& paths, const PrivateFileReader& read,
          Environment& env) {
    for (const auto& path : paths) {
        const PrivateFileRead file = read(path);
        if (file.status == PrivateFileRead::Status::refused) {
            nvLog(LogLevel::info, LogCategory::settings, "Ignored the .env file at %s: %s",
                  path.c_str(), file.reason.c_str());
            continue;
        }
        if (file.status != PrivateFileRead::Status::read || !text::isValidUtf8(file.text)) continue;
        parse(file.text, env);
        nvLog(LogLevel::info, LogCategory::settings, "Loaded API keys from .env");
        return true;
    }
    nvLog(LogLevel::info, LogCategory::settings,
          "No .env file found \u2014 using environment variables");
    return false;
}

void parse(std::string_view text, Environment& env) {
    std::size_t start = 0;
    while (start <= text.size()) {
        // "\r" counts as a line break too, so a file saved with CRLF endings gives no
        // values with a stray carriage return.
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trimBlanks(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = trimBlanks(line.substr(0, eq));
        std::string_view value = trimBlanks(line.substr(eq + 1));
        // Nothing before or after the "=" (before trimming) means the line is skipped.
        if (eq == 0 || eq + 1 == line.size()) continue;
        if (name.empty() || value.empty() || !isAcceptedName(name)) continue;
        const std::string key(name);
        if (env.get(key)) continue;
        env.set(key, std::string(value));
    }
}

}  // namespace nuvrel::EnvLoader
