#include "backend/SupabaseAuthClient.h"

#include "backend/Jwt.h"
#include "core/JsonBody.h"
#include "core/Log.h"
#include "core/Url.h"
#include "core/runtime/Task.h"

namespace nuvrel {
namespace {

using Json = nlohmann::json;

std::string stringAt(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool hasString(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string();
}

// A token field that can stand for a session: a string with something in it.
bool hasToken(const Json& object, const char* key) {
    return hasString(object, key) && !stringAt(object, key).empty();
}

// The server's own explanation, else the fallback.
std::string serverMessage(const Json& object, const std::string& fallback) {
    for (const char* key : {"msg", "error_description", "message"}) {
        if (hasString(object, key)) return stringAt(object, key);
    }
    return fallback;
}

std::string httpFailure(const char* what, int status) {
    return std::string(what) + " (HTTP " + std::to_string(status) + ")";
}

}  // namespace

std::shared_ptr<SupabaseAuthClient> SupabaseAuthClient::create(
    Options options, std::shared_ptr<HttpTransport> transport,
    std::shared_ptr<SettingsManager> settings, MainQueue& mainQueue) {
    return std::make_shared<SupabaseAuthClient>(std::move(options), std::move(transport),
                                                std::move(settings), mainQueue);
}

SupabaseAuthClient::SupabaseAuthClient(Options options, std::shared_ptr<HttpTransport> transport,
                                       std::shared_ptr<SettingsManager> settings,
                                       MainQueue& mainQueue)
    : supabaseUrl_(std::move(options.supabaseUrl)),
      anonKey_(std::move(options.anonKey)),
      passwordResetUrl_(std::move(options.passwordResetUrl)),
      session_(std::move(transport)),
      settings_(std::move(settings)),
      mainQueue_(mainQueue) {}

HttpRequest SupabaseAuthClient::request(const std::string& url, const Json& body) const {
    HttpRequest r;
    r.method = "POST";
    r.url = url;
    r.timeoutSeconds = 60;
    r.headers = {{"Authorization", "Bearer " + anonKey_},
                 {"apikey", anonKey_},
                 {"Content-Type", "application/json"}};
    r.body = body.dump();
    return r;
}

SupabaseAuthClient::AuthResult SupabaseAuthClient::authRequest(const std::string& path,
                                                               const Json& body,
                                                               const CancelToken& token) {
    const std::string url = supabaseUrl_ + path;
    if (!isUsableHttpUrl(url)) throw AuthError::notConfigured();
    auto response = session_->send(request(url, body), token);
    Json json = decodeJsonBody(response.body);
    if (!json.is_object()) throw AuthError::invalidResponse();
    if (response.status >= 400) {
        // Sign-up reports its failures with the same words.
        throw AuthError::serverError(
            serverMessage(json, httpFailure("Sign in failed", response.status)));
    }
    if (hasToken(json, "access_token") && hasToken(json, "refresh_token")) {
        AuthResult result{stringAt(json, "access_token"), stringAt(json, "refresh_token"), "", ""};
        const Json* user = nullptr;
        if (auto it = json.find("user"); it != json.end() && it->is_object()) user = &*it;
        result.email =
            user && hasString(*user, "email") ? stringAt(*user, "email") : stringAt(body, "email");
        result.userId = user ? stringAt(*user, "id") : "";
        return result;
    }
    if (auto it = json.find("user"); it != json.end() && it->is_object() && it->contains("id")) {
        // The account exists but has no session until the e-mail is confirmed.
        throw AuthError::serverError("Check your email to confirm your account, then sign in.");
    }
    throw AuthError::invalidResponse();
}

SupabaseAuthClient::AuthResult SupabaseAuthClient::signUp(const std::string& email,
                                                          const std::string& password,
                                                          const CancelToken& token) {
    if (!isConfigured()) throw AuthError::notConfigured();
    return authRequest("/auth/v1/signup",
                       {{"email", email}, {"password", password}, {"email_confirm", true}}, token);
}

SupabaseAuthClient::AuthResult SupabaseAuthClient::signIn(const std::string& email,
                                                          const std::string& password,
                                                          const CancelToken& token) {
    if (!isConfigured()) throw AuthError::notConfigured();
    return authRequest("/auth/v1/token?grant_type=password",
                       {{"email", email}, {"password", password}}, token);
}

void SupabaseAuthClient::requestPasswordReset(const std::string& email, const CancelToken& token) {
    const std::string url = supabaseUrl_ + "/auth/v1/recover";
    if (!isConfigured() || !isUsableHttpUrl(url)) throw AuthError::notConfigured();
    Json body = {{"email", email}};
    if (!passwordResetUrl_.empty()) body["redirectTo"] = passwordResetUrl_;
    auto response = session_->send(request(url, body), token);
    if (response.status < 400) return;  // includes -1, a reply that is not HTTP
    const std::string fallback = httpFailure("Password reset failed", response.status);
    auto json = Json::parse(response.body, nullptr, /*allow_exceptions=*/false);
    throw AuthError::serverError(json.is_object() ? serverMessage(json, fallback) : fallback);
}

std::string SupabaseAuthClient::refreshToken() {
    if (!isConfigured()) throw AuthError::notConfigured();
    const std::string stored = settings_->refreshToken();
    if (stored.empty()) throw AuthError::serverError("No refresh token available");
    const std::string url = supabaseUrl_ + "/auth/v1/token?grant_type=refresh_token";
    if (!isUsableHttpUrl(url)) throw AuthError::notConfigured();

    // The refresh is shared by every waiting caller, so no single caller's token cancels it.
    auto response = session_->send(request(url, {{"refresh_token", stored}}), CancelToken());
    Json json = decodeJsonBody(response.body);
    if (!json.is_object()) throw AuthError::invalidResponse();
    if (response.status >= 400) {
        const std::string message =
            serverMessage(json, httpFailure("Token refresh failed", response.status));
        nvLog(LogLevel::warning, LogCategory::account,
              "SupabaseAuthClient token refresh failed: %s", message.c_str());
        throw AuthError::serverError(message);
    }
    if (!hasToken(json, "access_token") || !hasToken(json, "refresh_token")) {
        throw AuthError::invalidResponse();
    }
    const std::string access = stringAt(json, "access_token");
    const std::string refresh = stringAt(json, "refresh_token");
    auto settings = settings_;
    mainQueue_.invokeAndWait([&] {
        settings->setAccessToken(access);
        settings->setRefreshToken(refresh);
    });
    nvLog(LogLevel::info, LogCategory::account, "SupabaseAuthClient token refreshed successfully");
    return access;
}

bool SupabaseAuthClient::isTokenExpired(const std::string& token, SystemTime now) {
    return Jwt::isExpired(token, now);
}

bool SupabaseAuthClient::isTokenExpired(const std::string& token) const {
    return Jwt::isExpired(token, mainQueue_.clock().wallNow());
}

std::string SupabaseAuthClient::ensureValidToken() {
    const std::string access = settings_->accessToken();
    if (access.empty()) throw AuthError::serverError("Not signed in");
    if (!isTokenExpired(access)) return access;
    std::weak_ptr<SupabaseAuthClient> weak = weak_from_this();
    return tokenCoordinator_.refresh([weak] {
        auto self = weak.lock();
        if (!self) throw AuthError::notConfigured();
        return self->refreshToken();
    });
}

void SupabaseAuthClient::refreshTokenIfNeededInBackground() {
    const std::string access = settings_->accessToken();
    if (access.empty() || !isTokenExpired(access)) return;
    std::weak_ptr<SupabaseAuthClient> weak = weak_from_this();
    spawnTask(mainQueue_.clock(), [weak](const CancelToken&) {
        auto self = weak.lock();
        if (!self || self->tokenCoordinator_.hasInflight()) return;
        nvLog(LogLevel::info, LogCategory::account,
              "SupabaseAuthClient: access token expired, spawning refresh");
        try {
            self->ensureValidToken();
        } catch (const std::exception& e) {
            nvLog(LogLevel::warning, LogCategory::account,
                  "SupabaseAuthClient background refresh failed: %s", e.what());
        }
    });
}

}  // namespace nuvrel
