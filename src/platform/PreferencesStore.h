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
    virtual void set(const std::string& key, const PreferenceValue& value) = 0;
    virtual void remove(const std::string& key) = 0;
};

}  // namespace nuvrel
