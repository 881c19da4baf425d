#pragma once
// The preferences store as one JSON object file (default $XDG_CONFIG_HOME/nuvrel/
// preferences.json). Every change rewrites the file atomically: a temporary file in the same
// folder is written, flushed to disk and renamed over the old one, so a crash leaves either
// the old or the new file, never a torn one. A file that cannot be parsed is logged, kept
// aside as "<name>.corrupt" (".corrupt.1", ".corrupt.2" ... when earlier ones exist) and
// treated as empty. A change that cannot be written is logged and reported by set/remove; it
// stays in memory and goes to disk with the next write that succeeds.

#include <filesystem>
#include <map>
#include <mutex>

#include "platform/PreferencesStore.h"

namespace nuvrel {

class FilePreferencesStore final : public PreferencesStore {
  public:
    explicit FilePreferencesStore(std::filesystem::path file = defaultPath());

    // $XDG_CONFIG_HOME/nuvrel/preferences.json, or ~/.config/nuvrel/preferences.json.
    static std::filesystem::path defaultPath();

    std::optional<PreferenceValue> get(const std::string& key) override;
    bool set(const std::string& key, const PreferenceValue& value) override;
    bool remove(const std::string& key) override;

    const std::filesystem::path& path() const { return file_; }

  private:
    void load();
    bool save();
    void removeStaleTemporaries();

    std::filesystem::path file_;
    std::mutex mutex_;
    std::map<std::string, PreferenceValue> values_;
};

}  // namespace nuvrel
