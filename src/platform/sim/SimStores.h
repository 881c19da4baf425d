#pragma once
// In-memory preferences and secret stores for tests. They count their writes so a test can
// tell "untouched" from "written with the same value", and the secret store can be told to
// fail, as a locked or missing keyring does.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/PreferencesStore.h"
#include "platform/SecretStore.h"

namespace nuvrel {

class SimPreferencesStore final : public PreferencesStore {
  public:
    std::optional<PreferenceValue> get(const std::string& key) override;
    bool set(const std::string& key, const PreferenceValue& value) override;
    bool remove(const std::string& key) override;

    std::size_t writes() const;  // set and remove calls so far
    std::map<std::string, PreferenceValue> values() const;
    // While failing, set and remove store nothing and return false, as a full disk does.
    void setFailing(bool failing);

  private:
    mutable std::mutex mutex_;
    std::map<std::string, PreferenceValue> values_;
    std::size_t writes_ = 0;
    bool failing_ = false;
};

class SimSecretStore final : public SecretStore {
  public:
    std::optional<std::string> find(const SecretKey& key) override;
    bool add(const SecretKey& key, const std::string& secret) override;
    bool remove(const SecretKey& key) override;

    std::size_t writes() const;  // add and remove calls so far
    std::size_t items() const;
    // While failing, every call fails (find finds nothing, add and remove return false).
    void setFailing(bool failing);

  private:
    using Id = std::tuple<std::string, std::string, std::string>;
    static Id id(const SecretKey& key) { return {key.service, key.account, key.accessGroup}; }
    mutable std::mutex mutex_;
    std::map<Id, std::string> items_;
    std::size_t writes_ = 0;
    bool failing_ = false;
};

}  // namespace nuvrel
