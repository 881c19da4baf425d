#pragma once
// The vision client: one chat-completions request per question (system prompt, screenshot and
// a user text with the question and the elements on screen), sent directly to the model router
// with the user's key or through the backend proxy with the signed-in user's token, and its
// streamed reply read into a ComputerUseResult. One instance lives as long as the router that
// owns it; calls of reasonComputerUseStreaming are independent of each other.
//
// Reading a reply's text into a result is VisionResponse's job; image sizing is VisionImage's.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Environment.h"
#include "core/records/AXElementInfo.h"
#include "core/records/AppContext.h"
#include "core/records/CapturedScreen.h"
#include "core/runtime/CancelToken.h"
#include "core/session/SessionEntry.h"
#include "platform/HttpTransport.h"
#include "reasoning/APIAuthProvider.h"
#include "reasoning/ChatStreamReader.h"
#include "reasoning/VisionImage.h"
#include "reasoning/VisionResponse.h"

namespace nuvrel {

class DeviceIdentity;
class PreferencesStore;
class SettingsManager;

struct APIClientOptions {
    // Idle timeout of a vision request; the warm-up has its own.
    double requestTimeoutSeconds = 60;
    double warmupTimeoutSeconds = 3;
};

class APIClient {
  public:
    using TokenUsage = nuvrel::TokenUsage;
    // Receives the caption as far as it is known, on the thread running the call.
    using OnToken = std::function<void(const std::string& captionSoFar)>;

    // What the client reads from the settings, anew on every use (the settings store and
    // CloudModel in the app).
    struct Settings {
        std::function<bool()> isAuthenticated;  // access token and e-mail both set
        std::function<std::string()> accessToken;
        std::function<std::string()> openrouterKey;
        std::function<std::string()> deviceId;
        std::function<std::string()> visionModel;  // CloudModel::vision in the app
        std::function<std::string()> httpReferer;  // CloudModel::httpReferer in the app
        // The direct route's base URL (CloudModel::routerBaseURL over the settings in the
        // app); when empty, the one given to the constructor.
        std::function<std::string()> baseURL = {};
    };

    // Readers over the app's settings store, user defaults, device identity and environment
    // (each must outlive the client). A request carries the stored key only to the server it
    // was saved for, and `environmentKey` (NUVREL_OPENROUTER_KEY) only to the router.
    static Settings liveSettings(SettingsManager& settings, PreferencesStore& defaults,
                                 DeviceIdentity& identity,
                                 const Environment& env = Environment::process(),
                                 std::string environmentKey = {});

    // A fresh capture of the main display, or none (ScreenCapture::captureMainDisplay).
    using CaptureMainDisplay = std::function<std::optional<CapturedScreen>()>;

    using Options = APIClientOptions;

    struct URLs {
        std::string chatCompletions;
        std::string warmup;
        bool operator==(const URLs&) const = default;
    };

    // Throws std::invalid_argument when `baseURL` gives no URLs (a configuration error).
    APIClient(HttpTransport& session, std::string_view baseURL,
              std::optional<std::string> proxyBaseURL, std::shared_ptr<APIAuthProvider> auth,
              Settings settings, CaptureMainDisplay captureMainDisplay, Options options = {});

    // Base URL trimmed of white space, then of "/" at both ends; the warm-up URL is that text,
    // chat completions that text + "/chat/completions". None when empty or not an http(s) URL.
    static std::optional<URLs> makeURLs(std::string_view baseURL);

    // As they are now. Throw NuvrelError::reasoningFailed when the base URL read from the
    // settings is not a URL.
    std::string chatCompletionsURL() const { return currentURLs().chatCompletions; }
    std::string warmupURL() const { return currentURLs().warmup; }

    // The direct route's headers: the key as a bearer token when there is one (a server of
    // the user's own may take none), the content type and the router's attribution.
    static HttpHeaders directHeaders(const std::string& key, const std::string& httpReferer);
    const std::optional<std::string>& proxyBaseURL() const { return proxyBaseURL_; }

    // Whether a request goes through the proxy: an endpoint that is an http(s) URL and a
    // signed-in user.
    bool usesProxyRoute() const;

    // The request's route, method, timeout and headers (no body yet). Throws
    // NuvrelError::noApiKey without a token (proxy), or without a key on the direct route to
    // the model router (a server of the user's own is asked without one).
    HttpRequest makeRequest() const;

    // With a proxy endpoint and a signed-in user, has the auth provider refresh the access
    // token; its failure is logged and thrown as NuvrelError::sessionExpired.
    void refreshProxyTokenIfNeeded(const CancelToken& token);

    // Proxy route: "request_type", "device_id" and "difficulty_hints"; direct route: "model".
    void applyProxyOrModelFields(nlohmann::json& body, std::string_view requestType,
                                 const std::string& modelOverride, std::string_view question,
                                 std::optional<AppCategory> appCategory,
                                 const std::vector<AXElementInfo>& elements,
                                 std::int64_t sessionDepth) const;

    // Opens the connection early: OPTIONS to the proxy, or HEAD to the base URL when a key is
    // set or the server is the user's own; nothing otherwise. Fire and forget.
    void warmup();

    // Refreshes the proxy token, captures the main display afresh (`screenshot` is the
    // fallback), sends the request and reads the streamed reply, calling `onToken` after every
    // content delta. None when the model sent no content. Throws NuvrelError (no key, expired
    // session, screenshot resize failure, HTTP status other than 200), TransportError unchanged,
    // or CancellationError at the first line end after `token` was cancelled.
    std::optional<ComputerUseResult> reasonComputerUseStreaming(
        const CapturedScreen& screenshot, const std::string& question,
        const std::vector<SessionMessage>& sessionHistory,
        const std::optional<AppContext>& appContext, const std::vector<AXElementInfo>& elements,
        bool isWorkflowContinuation, std::optional<std::int64_t> workflowStepNumber,
        const std::optional<std::string>& workflowLog, const OnToken& onToken,
        const CancelToken& token);

    // Token counts of the most recent completed reply; empty when it reported none.
    std::optional<TokenUsage> lastTokenUsage() const;

  private:
    URLs currentURLs() const;
    HttpRequest makeRequest(bool proxyRoute) const;
    void applyRouteFields(nlohmann::json& body, bool proxyRoute, std::string_view requestType,
                          const std::string& model, std::string_view question,
                          std::optional<AppCategory> appCategory,
                          const std::vector<AXElementInfo>& elements,
                          std::int64_t sessionDepth) const;
    bool proxyConfiguredAndSignedIn() const;
    std::optional<ComputerUseResult> stream(const HttpRequest& request, const VisionMeta& meta,
                                            const OnToken& onToken, const CancelToken& token);

    HttpTransport& session_;
    URLs urls_;
    std::optional<std::string> proxyBaseURL_;
    std::shared_ptr<APIAuthProvider> auth_;
    Settings settings_;
    CaptureMainDisplay captureMainDisplay_;
    Options options_;

    mutable std::mutex usageMutex_;
    std::optional<TokenUsage> lastTokenUsage_;
};

}  // namespace nuvrel
