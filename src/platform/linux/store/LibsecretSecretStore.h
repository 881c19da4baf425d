#pragma once
// Secret items through the Secret Service (gnome-keyring, KWallet's bridge, KeePassXC ...)
// via libsecret. Items carry the attributes "service", "account" and "access_group" and live
// in the default collection. Calls block; errors are logged (never with the secret) and
// reported as absent / false.

#include <mutex>

#include "platform/SecretStore.h"

namespace nuvrel {

class LibsecretSecretStore final : public SecretStore {
  public:
    std::optional<std::string> find(const SecretKey& key) override;
    bool add(const SecretKey& key, const std::string& secret) override;
    bool remove(const SecretKey& key) override;

  private:
    std::optional<std::string> lookup(const SecretKey& key);
    std::mutex mutex_;
};

}  // namespace nuvrel
