#pragma once
// Generic-password items of the system keyring (Secret Service on Linux).

#include <optional>
#include <string>

namespace nuvrel {

struct SecretKey {
    std::string service;      // "com.nuvrel.app"
    std::string account;      // the item's key
    std::string accessGroup;  // kept as an attribute
};

class SecretStore {
  public:
    virtual ~SecretStore() = default;
    virtual std::optional<std::string> find(const SecretKey& key) = 0;
    // Adds a new item; false on failure (including when one exists already).
    virtual bool add(const SecretKey& key, const std::string& secret) = 0;
    // Removes the item if present; false only on failure.
    virtual bool remove(const SecretKey& key) = 0;
};

}  // namespace nuvrel
