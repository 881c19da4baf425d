#pragma once
// The user-defaults store: small typed values under string keys, persisted.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace nuvrel {

using PreferenceValue = std::variant<bool, std::int64_t, double, std::string>;

class PreferencesStore {
  public:
    virtual ~PreferencesStore() = default;
    virtual std::optional<PreferenceValue> get(const std::string& key) = 0;
    // False when the change could not be stored (read-only folder, full disk): it then lasts
    // only as long as this process.
    virtual bool set(const std::string& key, const PreferenceValue& value) = 0;
    virtual bool remove(const std::string& key) = 0;
};

}  // namespace nuvrel
