#include "reasoning/CloudModel.h"

#include <charconv>
#include <cmath>
#include <variant>

namespace nuvrel::CloudModel {

std::string vision(PreferencesStore& defaults, const Environment& environment) {
    if (auto value = environment.nonEmpty("NUVREL_VISION_MODEL")) return *value;
    if (auto stored = defaults.get("openrouterVisionModel")) {
        if (const auto* text = std::get_if<std::string>(&*stored)) return *text;
    }
    return std::string(defaultVisionModel);
}

std::string routerBaseURL(const Environment& environment) {
    return ModelServer::baseURL({}, environment);
}

std::string routerBaseURL(const SettingsManager& settings, const Environment& environment) {
    return ModelServer::baseURL(settings.routerBaseURL(), environment);
}

std::string httpReferer(const Environment& environment) {
    return environment.nonEmpty("NUVREL_HTTP_REFERER").value_or(std::string(defaultHttpReferer));
}

std::optional<std::string> proxyEndpoint(std::string_view backendBaseURL,
                                         const Environment& environment) {
    if (auto value = environment.nonEmpty("NUVREL_PROXY_URL")) return *value;
    if (backendBaseURL.empty()) return std::nullopt;
    return std::string(backendBaseURL) + std::string(proxyPath);
}

double requestTimeoutSeconds(const Environment& environment) {
    const auto value = environment.nonEmpty("NUVREL_REQUEST_TIMEOUT");
    if (!value) return defaultRequestTimeoutSeconds;
    double seconds = 0;
    const char* end = value->data() + value->size();
    const auto [last, error] = std::from_chars(value->data(), end, seconds);
    if (error != std::errc() || last != end || !std::isfinite(seconds) || seconds < 1 ||
        seconds > 600)
        return defaultRequestTimeoutSeconds;
    return seconds;
}

}  // namespace nuvrel::CloudModel
