#include "platform/sim/SimStores.h"

namespace nuvrel {

std::optional<PreferenceValue> SimPreferencesStore::get(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool SimPreferencesStore::set(const std::string& key, const PreferenceValue& value) {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (failing_) return false;
    values_[key] = value;
    return true;
}

bool SimPreferencesStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (failing_) return false;
    values_.erase(key);
    return true;
}

void SimPreferencesStore::setFailing(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
}

std::size_t SimPreferencesStore::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::map<std::string, PreferenceValue> SimPreferencesStore::values() const {
    std::lock_guard lock(mutex_);
    return values_;
}

std::optional<std::string> SimSecretStore::find(const SecretKey& key) {
    std::lock_guard lock(mutex_);
    if (failing_) return std::nullopt;
    auto it = items_.find(id(key));
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

bool SimSecretStore::add(const SecretKey& key, const std::string& secret) {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (failing_) return false;
    return items_.emplace(id(key), secret).second;
}

bool SimSecretStore::remove(const SecretKey& key) {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (failing_) return false;
    items_.erase(id(key));
    return true;
}

std::size_t SimSecretStore::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::size_t SimSecretStore::items() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

void SimSecretStore::setFailing(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
}

}  // namespace nuvrel
