#include "reasoning/LiveAPIAuthProvider.h"

#include "backend/SupabaseAuthClient.h"

namespace nuvrel {

std::shared_ptr<LiveAPIAuthProvider> LiveAPIAuthProvider::forAuthClient(
    std::weak_ptr<SupabaseAuthClient> auth) {
    return std::make_shared<LiveAPIAuthProvider>([auth = std::move(auth)](const CancelToken&) {
        const auto client = auth.lock();
        if (!client) throw SupabaseAuthClient::AuthError::serverError("Not signed in");
        client->ensureValidToken();
    });
}

}  // namespace nuvrel
