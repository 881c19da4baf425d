#pragma once
// Generic-password items of the keyring, identified by service, account and access group.

#include <optional>
#include <string>

#include "platform/SecretStore.h"

namespace nuvrel::Keyring {

inline constexpr const char* kService = "com.nuvrel.app";
inline constexpr const char* kAccessGroup = "4QX7LM2B58.com.nuvrel.app";

SecretKey itemKey(const std::string& account);

// Absent when there is no item or the stored data is not UTF-8 text.
std::optional<std::string> get(SecretStore& store, const std::string& key);
// Deletes the item, then adds one with `value` unless it is empty (an empty value means "no
// item"). False when the keyring did not take the change (missing or locked).
bool set(SecretStore& store, const std::string& key, const std::string& value);

}  // namespace nuvrel::Keyring
