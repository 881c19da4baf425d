#pragma once
// The auth provider the app hands to the vision client: refreshing means running its
// refresher, which in the app makes the auth client ensure a valid access token (the client
// stores a refreshed token in the settings itself; the token returned is not needed here).

#include <functional>
#include <memory>

#include "reasoning/APIAuthProvider.h"

namespace nuvrel {

class SupabaseAuthClient;

class LiveAPIAuthProvider final : public APIAuthProvider {
  public:
    using Refresher = std::function<void(const CancelToken&)>;

    explicit LiveAPIAuthProvider(Refresher refresher) : refresher_(std::move(refresher)) {}

    // A provider whose refresher calls `auth->ensureValidToken()`. The auth client is held
    // weakly (its owner, the backend client, outlives requests in the app); once it is gone a
    // refresh fails with "Not signed in".
    static std::shared_ptr<LiveAPIAuthProvider> forAuthClient(
        std::weak_ptr<SupabaseAuthClient> auth);

    void refresh(const CancelToken& token) override { refresher_(token); }

  private:
    Refresher refresher_;
};

}  // namespace nuvrel
