#pragma once
// Which vision model the direct route names, and where the two routes go. Every value is read
// anew on each use: the process environment (after the .env merge) first, then the user
// defaults, then the built-in default.

#include <optional>
#include <string>
#include <string_view>

#include "backend/ModelServer.h"
#include "backend/SettingsManager.h"
#include "core/Environment.h"
#include "platform/PreferencesStore.h"

namespace nuvrel::CloudModel {

inline constexpr std::string_view defaultVisionModel = "anthropic/claude-sonnet-4.6";
// The model router's public OpenAI-compatible API base.
inline constexpr std::string_view defaultRouterBaseURL = ModelServer::routerBaseURL;
// The product web site, sent as "HTTP-Referer" so the router can attribute requests.
inline constexpr std::string_view defaultHttpReferer = "https://nuvrel.app";
inline constexpr std::string_view proxyPath = "/functions/v1/proxy";
inline constexpr double defaultRequestTimeoutSeconds = 60;

// NUVREL_VISION_MODEL, else the user-defaults string "openrouterVisionModel" (taken as stored,
// even when empty), else the default.
std::string vision(PreferencesStore& defaults, const Environment& env = Environment::process());

// The direct route's base URL: NUVREL_ROUTER_BASE_URL, else the router's public API base. Any
// OpenAI-compatible server will do (a local llama.cpp or Ollama server included).
std::string routerBaseURL(const Environment& env = Environment::process());
// The same with the address the user saved on the panel between the two.
std::string routerBaseURL(const SettingsManager& settings,
                          const Environment& env = Environment::process());

// The "HTTP-Referer" header of the direct route: NUVREL_HTTP_REFERER, else the web site.
std::string httpReferer(const Environment& env = Environment::process());

// The proxy route's endpoint: NUVREL_PROXY_URL, else the backend base URL followed by
// "/functions/v1/proxy"; absent when neither is set (no backend, no proxy).
std::optional<std::string> proxyEndpoint(std::string_view backendBaseURL,
                                         const Environment& env = Environment::process());

// How long a vision request may go without a byte: NUVREL_REQUEST_TIMEOUT in seconds (1 to
// 600; a slow local server may need more, a test less), else 60. A value that is not a number
// in that range is ignored.
double requestTimeoutSeconds(const Environment& env = Environment::process());

}  // namespace nuvrel::CloudModel
