#include "platform/linux/store/FilePreferencesStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "core/Log.h"
#include "platform/linux/store/UserFolders.h"

namespace nuvrel {
namespace {

using Json = nlohmann::json;

std::string tempPrefix(const std::filesystem::path& file) {
    return "." + file.filename().string() + ".tmp-";
}

bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

Json toJson(const PreferenceValue& value) {
    return std::visit([](const auto& v) { return Json(v); }, value);
}

std::optional<PreferenceValue> fromJson(const Json& j) {
    if (j.is_boolean()) return PreferenceValue(j.get<bool>());
    if (j.is_number_integer()) {
        if (j.is_number_unsigned() &&
            j.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return PreferenceValue(j.get<double>());
        }
        return PreferenceValue(j.get<std::int64_t>());
    }
    if (j.is_number_float()) return PreferenceValue(j.get<double>());
    if (j.is_string()) return PreferenceValue(j.get<std::string>());
    return std::nullopt;
}

}  // namespace

std::filesystem::path FilePreferencesStore::defaultPath() {
    return userFolder("XDG_CONFIG_HOME", ".config") / "nuvrel" / "preferences.json";
}

FilePreferencesStore::FilePreferencesStore(std::filesystem::path file) : file_(std::move(file)) {
    std::lock_guard lock(mutex_);
    load();
    removeStaleTemporaries();
}

void FilePreferencesStore::load() {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return;  // no file yet: empty
    std::stringstream ss;
    ss << in.rdbuf();
    in.close();
    auto json = Json::parse(ss.str(), nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) {
        nvLog(LogLevel::warning, LogCategory::store,
              "Preferences file %s is unreadable; starting with empty preferences",
              file_.string().c_str());
        // Kept aside rather than overwritten by the next save, and never over an earlier
        // corrupt copy, so nothing is silently lost.
        std::error_code ec;
        std::filesystem::path aside = file_.string() + ".corrupt";
        for (int n = 1; std::filesystem::exists(aside, ec); ++n) {
            aside = file_.string() + ".corrupt." + std::to_string(n);
        }
        std::filesystem::rename(file_, aside, ec);
        return;
    }
    for (const auto& [key, value] : json.items()) {
        if (auto v = fromJson(value)) values_.emplace(key, *v);
    }
}

void FilePreferencesStore::removeStaleTemporaries() {
    // Left behind by a process that died mid-write; a live writer's file is only seconds old.
    std::error_code ec;
    const auto prefix = tempPrefix(file_);
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(file_.parent_path(), ec)) {
        const auto name = entry.path().filename().string();
        if (!name.starts_with(prefix)) continue;
        auto modified = entry.last_write_time(ec);
        if (!ec && now - modified > std::chrono::minutes(1)) std::filesystem::remove(entry, ec);
    }
}

bool FilePreferencesStore::save() {
    Json json = Json::object();
    for (const auto& [key, value] : values_) json[key] = toJson(value);
    const std::string text = json.dump(2) + "\n";

    const auto folder = file_.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string temp = (folder / (tempPrefix(file_) + "XXXXXX")).string();
    int fd = ::mkstemp(temp.data());  // created with mode 0600
    auto fail = [&](const char* step) {
        nvLog(LogLevel::warning, LogCategory::store, "Could not save preferences to %s (%s: %s)",
              file_.string().c_str(), step, std::strerror(errno));
        return false;
    };
    if (fd < 0) return fail("create");
    if (!writeAll(fd, text) || ::fsync(fd) != 0) {
        fail("write");
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    ::close(fd);
    if (::rename(temp.c_str(), file_.c_str()) != 0) {
        fail("rename");
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::optional<PreferenceValue> FilePreferencesStore::get(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool FilePreferencesStore::set(const std::string& key, const PreferenceValue& value) {
    std::lock_guard lock(mutex_);
    values_[key] = value;
    return save();
}

bool FilePreferencesStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    return values_.erase(key) == 0 || save();
}

}  // namespace nuvrel
