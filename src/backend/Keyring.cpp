#include "backend/Keyring.h"

#include "core/text/Utf8.h"

namespace nuvrel::Keyring {

SecretKey itemKey(const std::string& account) {
    return {kService, account, kAccessGroup};
}

std::optional<std::string> get(SecretStore& store, const std::string& key) {
    auto value = store.find(itemKey(key));
    if (!value || !text::isValidUtf8(*value)) return std::nullopt;
    return value;
}

bool set(SecretStore& store, const std::string& key, const std::string& value) {
    const auto item = itemKey(key);
    const bool removed = store.remove(item);
    if (value.empty()) return removed;
    return store.add(item, value);
}

}  // namespace nuvrel::Keyring
