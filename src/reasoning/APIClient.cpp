#include "reasoning/APIClient.h"

#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

#include "backend/DeviceID.h"
#include "backend/ModelServer.h"
#include "backend/SettingsManager.h"
#include "core/Base64.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/Url.h"
#include "core/text/Graphemes.h"
#include "core/text/Trim.h"
#include "reasoning/CloudModel.h"
#include "reasoning/DifficultyScorer.h"
#include "reasoning/PromptBuilder.h"
#include "screen/AccessibilityExtractor.h"

namespace nuvrel {

namespace {

constexpr std::string_view kChatCompletionsPath = "/chat/completions";

int truncatedPoints(double value) {
    if (!std::isfinite(value)) return 0;
    const double t = std::trunc(value);
    if (t > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (t < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

}  // namespace

APIClient::APIClient(HttpTransport& session, std::string_view baseURL,
                     std::optional<std::string> proxyBaseURL, std::shared_ptr<APIAuthProvider> auth,
                     Settings settings, CaptureMainDisplay captureMainDisplay, Options options)
    : session_(session),
      proxyBaseURL_(std::move(proxyBaseURL)),
      auth_(std::move(auth)),
      settings_(std::move(settings)),
      captureMainDisplay_(std::move(captureMainDisplay)),
      options_(options) {
    auto urls = makeURLs(baseURL);
    if (!urls) {
        throw std::invalid_argument("The model router's base URL is not a URL: " +
                                    std::string(baseURL));
    }
    urls_ = std::move(*urls);
}

APIClient::Settings APIClient::liveSettings(SettingsManager& settings, PreferencesStore& defaults,
                                            DeviceIdentity& identity, const Environment& env,
                                            std::string environmentKey) {
    return Settings{
        [&settings] { return settings.isAuthenticated(); },
        [&settings] { return settings.accessToken(); },
        [&settings, &env, environmentKey = std::move(environmentKey)] {
            return ModelServer::keyFor(CloudModel::routerBaseURL(settings, env),
                                       settings.openrouterKey(), settings.openrouterKeyAddress(),
                                       environmentKey);
        },
        [&identity, &defaults] { return DeviceID::current(identity, defaults); },
        [&defaults, &env] { return CloudModel::vision(defaults, env); },
        [&env] { return CloudModel::httpReferer(env); },
        [&settings, &env] { return CloudModel::routerBaseURL(settings, env); },
    };
}

APIClient::URLs APIClient::currentURLs() const {
    if (!settings_.baseURL) return urls_;
    const std::string base = settings_.baseURL();
    auto urls = makeURLs(base);
    if (!urls)
        throw NuvrelError::reasoningFailed("The model server's address is not a URL: " + base);
    return std::move(*urls);
}

HttpHeaders APIClient::directHeaders(const std::string& key, const std::string& httpReferer) {
    HttpHeaders headers;
    if (!key.empty()) headers.emplace_back("Authorization", "Bearer " + key);
    headers.emplace_back("Content-Type", "application/json");
    headers.emplace_back("HTTP-Referer", httpReferer);
    headers.emplace_back("X-Title", "Nuvrel");
    return headers;
}

std::optional<APIClient::URLs> APIClient::makeURLs(std::string_view baseURL) {
    std::string_view text = text::trimmed(baseURL);
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    URLs urls{std::string(text) + std::string(kChatCompletionsPath), std::string(text)};
    if (!isUsableHttpUrl(urls.warmup) || !isUsableHttpUrl(urls.chatCompletions))
        return std::nullopt;
    return urls;
}

bool APIClient::proxyConfiguredAndSignedIn() const {
    return proxyBaseURL_.has_value() && settings_.isAuthenticated();
}

bool APIClient::usesProxyRoute() const {
    return proxyConfiguredAndSignedIn() && isUsableHttpUrl(*proxyBaseURL_);
}

HttpRequest APIClient::makeRequest() const {
    return makeRequest(usesProxyRoute());
}

HttpRequest APIClient::makeRequest(bool proxyRoute) const {
    HttpRequest request;
    request.method = "POST";
    request.timeoutSeconds = options_.requestTimeoutSeconds;
    if (proxyRoute) {
        const std::string token = settings_.accessToken();
        if (token.empty()) throw NuvrelError::noApiKey();
        request.url = *proxyBaseURL_;
        request.headers = {{"Authorization", "Bearer " + token},
                           {"Content-Type", "application/json"}};
        return request;
    }
    const URLs urls = currentURLs();
    const std::string key = settings_.openrouterKey();
    if (key.empty() && !ModelServer::isOwnServer(urls.warmup)) throw NuvrelError::noApiKey();
    request.url = urls.chatCompletions;
    request.headers = directHeaders(key, settings_.httpReferer());
    return request;
}

void APIClient::refreshProxyTokenIfNeeded(const CancelToken& token) {
    if (!proxyConfiguredAndSignedIn()) return;
    try {
        if (auth_) auth_->refresh(token);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        nvLog(LogLevel::warning, LogCategory::reasoning, "Proxy token refresh failed: %s",
              error.what());
        throw NuvrelError::sessionExpired(error.what());
    }
}

void APIClient::applyProxyOrModelFields(nlohmann::json& body, std::string_view requestType,
                                        const std::string& modelOverride, std::string_view question,
                                        std::optional<AppCategory> appCategory,
                                        const std::vector<AXElementInfo>& elements,
                                        std::int64_t sessionDepth) const {
    applyRouteFields(body, usesProxyRoute(), requestType, modelOverride, question, appCategory,
                     elements, sessionDepth);
}

void APIClient::applyRouteFields(nlohmann::json& body, bool proxyRoute,
                                 std::string_view requestType, const std::string& model,
                                 std::string_view question, std::optional<AppCategory> appCategory,
                                 const std::vector<AXElementInfo>& elements,
                                 std::int64_t sessionDepth) const {
    if (proxyRoute) {
        // The proxy picks the model itself, helped by the hints.
        body["request_type"] = requestType;
        body["device_id"] = settings_.deviceId();
        body["difficulty_hints"] = DifficultyScorer::encodeHints(
            DifficultyScorer::score(question, appCategory, elements, sessionDepth));
    } else {
        body["model"] = model;
    }
}

void APIClient::warmup() {
    HttpRequest request;
    request.timeoutSeconds = options_.warmupTimeoutSeconds;
    if (usesProxyRoute()) {
        request.method = "OPTIONS";
        request.url = *proxyBaseURL_;
    } else {
        std::optional<URLs> urls;
        try {
            urls = currentURLs();
        } catch (const NuvrelError&) {
            return;  // the question will say so
        }
        if (settings_.openrouterKey().empty() && !ModelServer::isOwnServer(urls->warmup)) return;
        request.method = "HEAD";
        request.url = urls->warmup;
    }
    session_.sendAsync(std::move(request), [](std::optional<HttpResponse>, std::string) {});
}

std::optional<ComputerUseResult> APIClient::reasonComputerUseStreaming(
    const CapturedScreen& screenshot, const std::string& question,
    const std::vector<SessionMessage>& sessionHistory, const std::optional<AppContext>& appContext,
    const std::vector<AXElementInfo>& elements, bool isWorkflowContinuation,
    std::optional<std::int64_t> workflowStepNumber, const std::optional<std::string>& workflowLog,
    const OnToken& onToken, const CancelToken& token) {
    refreshProxyTokenIfNeeded(token);

    // A fresh picture of the whole display; the caller's capture is only the fallback.
    std::optional<CapturedScreen> fresh =
        captureMainDisplay_ ? captureMainDisplay_() : std::nullopt;
    const CapturedScreen& capture = fresh ? *fresh : screenshot;
    const auto size = VisionImage::bestVisionResolution(
        truncatedPoints(capture.screenFrame.width), truncatedPoints(capture.screenFrame.height));
    // The capture's pixels when it kept them; its JPEG otherwise.
    const auto jpeg =
        capture.image && !capture.image->empty()
            ? VisionImage::resizePixelsForVision(*capture.image, size.width, size.height)
            : VisionImage::resizeForVision(capture.jpegData, size.width, size.height);
    if (!jpeg) throw NuvrelError::reasoningFailed("Screenshot resize failed");
    const std::string imageURL = "data:image/jpeg;base64," + base64Encode(*jpeg);
    const VisionMeta meta{capture.screenFrame, size.width, size.height};

    // The route is settled once, so headers, body and log line always agree.
    const bool proxyRoute = usesProxyRoute();
    HttpRequest request = makeRequest(proxyRoute);

    PromptBuilder::UserTextInput input{question,   sessionHistory,         appContext,
                                       elements,   isWorkflowContinuation, workflowStepNumber,
                                       workflowLog};
    nlohmann::json body = {
        {"messages",
         {{{"role", "system"}, {"content", PromptBuilder::systemPrompt(size.width, size.height)}},
          {{"role", "user"},
           {"content",
            {{{"type", "image_url"}, {"image_url", {{"url", imageURL}}}},
             {{"type", "text"}, {"text", PromptBuilder::userText(input)}}}}}}},
        {"max_tokens", 2048},
        {"temperature", 0},
        {"stream", true}};
    const std::string model = settings_.visionModel();
    applyRouteFields(body, proxyRoute, "vision", model, question,
                     appContext ? std::optional<AppCategory>(appContext->category) : std::nullopt,
                     elements, static_cast<std::int64_t>(sessionHistory.size()));
    request.body = body.dump();

    const auto interactive = AccessibilityExtractor::filterInteractive(elements);
    nvLog(LogLevel::info, LogCategory::reasoning,
          "Vision streaming: sending %dx%d screenshot (%d AX elements) model=%s", size.width,
          size.height, static_cast<int>(interactive.size()), proxyRoute ? "proxy" : model.c_str());
    return stream(request, meta, onToken, token);
}

std::optional<ComputerUseResult> APIClient::stream(const HttpRequest& request,
                                                   const VisionMeta& meta, const OnToken& onToken,
                                                   const CancelToken& token) {
    int status = 0;
    bool stopped = false;  // we asked the transport to stop reading
    std::exception_ptr failure;
    ChatStreamReader reader(token, onToken);
    ErrorBodyCollector errorBody;

    const auto onHead = [&](int code, const HttpHeaders&) { status = code; };
    // Errors thrown while reading are carried out of the transport's callback rather than
    // through it, and rethrown once the transport has returned.
    const auto onData = [&](std::string_view chunk) {
        try {
            const bool more = status == 200 ? reader.feed(chunk) : errorBody.feed(chunk);
            stopped = !more;
            return more;
        } catch (...) {
            failure = std::current_exception();
            stopped = true;
            return false;
        }
    };
    try {
        session_.stream(request, token, onHead, onData);
    } catch (const TransportError&) {
        // Dropping the connection after "[DONE]" or a full error body is our doing.
        if (!stopped) throw;
    }
    if (failure) std::rethrow_exception(failure);

    if (status != 200) throw NuvrelError::reasoningFailed(errorBody.message(status));

    const std::string& fullText = reader.fullText();
    {
        std::lock_guard lock(usageMutex_);
        lastTokenUsage_ = reader.usage();
    }
    nvLog(LogLevel::info, LogCategory::reasoning, "Vision streaming: completed, %d chars",
          static_cast<int>(text::characterCount(fullText)));
    if (fullText.empty()) return std::nullopt;
    return VisionResponse::computerUseResult(fullText, meta);
}

std::optional<APIClient::TokenUsage> APIClient::lastTokenUsage() const {
    std::lock_guard lock(usageMutex_);
    return lastTokenUsage_;
}

}  // namespace nuvrel
