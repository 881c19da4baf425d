#pragma once
// Sign-up, sign-in, password reset and token refresh against the backend's auth service.
// Tokens live in the settings; the client reads them from there and writes refreshed ones
// back on the main thread. All operations block the calling task; create the client with
// create() (background refreshes hold it weakly).

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "backend/SettingsManager.h"
#include "backend/TokenRefreshCoordinator.h"
#include "core/runtime/MainQueue.h"
#include "platform/HttpTransport.h"

namespace nuvrel {

class SupabaseAuthClient : public std::enable_shared_from_this<SupabaseAuthClient> {
  public:
    struct AuthResult {
        std::string accessToken;
        std::string refreshToken;
        std::string email;   // may be empty
        std::string userId;  // may be empty
    };

    // what() is the description a form shows.
    class AuthError : public std::runtime_error {
      public:
        enum class Kind { serverError, notConfigured, invalidResponse };
        static AuthError serverError(const std::string& message) {
            return {Kind::serverError, message};
        }
        static AuthError notConfigured() { return {Kind::notConfigured, "Backend not configured"}; }
        static AuthError invalidResponse() {
            return {Kind::invalidResponse, "Unexpected server response"};
        }
        Kind kind() const { return kind_; }
        std::string localizedDescription() const { return what(); }

      private:
        AuthError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
        Kind kind_;
    };

    struct Options {
        std::string supabaseUrl;       // base URL, no trailing slash
        std::string anonKey;           // the backend's public anonymous key
        std::string passwordResetUrl;  // sent as "redirectTo" when not empty
    };

    // `mainQueue` must outlive the client and every background refresh it starts.
    static std::shared_ptr<SupabaseAuthClient> create(Options options,
                                                      std::shared_ptr<HttpTransport> transport,
                                                      std::shared_ptr<SettingsManager> settings,
                                                      MainQueue& mainQueue);

    bool isConfigured() const { return !supabaseUrl_.empty() && !anonKey_.empty(); }
    const std::string& supabaseUrl() const { return supabaseUrl_; }
    const std::string& anonKey() const { return anonKey_; }

    AuthResult signUp(const std::string& email, const std::string& password,
                      const CancelToken& token = CancelToken());
    AuthResult signIn(const std::string& email, const std::string& password,
                      const CancelToken& token = CancelToken());
    void requestPasswordReset(const std::string& email, const CancelToken& token = CancelToken());
    // Exchanges the stored refresh token for new tokens, stores them, returns the access token.
    std::string refreshToken();
    // The stored access token when it is still valid, else the result of a (single-flight)
    // refresh.
    std::string ensureValidToken();
    // Expired (or unreadable) by the wall clock of `now`, with 30 seconds of margin.
    static bool isTokenExpired(const std::string& token, SystemTime now);
    bool isTokenExpired(const std::string& token) const;
    // Starts a refresh on its own task when the access token has expired; never waits.
    void refreshTokenIfNeededInBackground();

    TokenRefreshCoordinator& tokenCoordinator() { return tokenCoordinator_; }

    SupabaseAuthClient(Options options, std::shared_ptr<HttpTransport> transport,
                       std::shared_ptr<SettingsManager> settings, MainQueue& mainQueue);

  private:
    HttpRequest request(const std::string& url, const nlohmann::json& body) const;
    AuthResult authRequest(const std::string& path, const nlohmann::json& body,
                           const CancelToken& token);

    std::string supabaseUrl_;
    std::string anonKey_;
    std::string passwordResetUrl_;
    std::shared_ptr<HttpTransport> session_;
    std::shared_ptr<SettingsManager> settings_;
    MainQueue& mainQueue_;
    TokenRefreshCoordinator tokenCoordinator_;
};

}  // namespace nuvrel
