#pragma once
// Where the direct route's requests go: the model router, or a server of the user's own (a
// local OpenAI-compatible server, a company gateway). The router needs a key; a server of the
// user's own may take requests without one, which then carry no Authorization header.

#include <string>
#include <string_view>

#include "core/Environment.h"

namespace nuvrel::ModelServer {

// The model router's public OpenAI-compatible API base.
inline constexpr std::string_view routerBaseURL = "https://openrouter.ai/api/v1";
// The environment variable that overrides any saved address.
inline constexpr const char* kBaseURLVariable = "NUVREL_ROUTER_BASE_URL";

// NUVREL_ROUTER_BASE_URL when set, else `saved` when not blank, else the router's base.
std::string baseURL(std::string_view saved, const Environment& env = Environment::process());

// True for an address other than the router's. White space, trailing slashes and the case of
// the scheme and host do not make a different server.
bool isOwnServer(std::string_view baseURL);

// True when both addresses name the same server (compared as isOwnServer compares).
bool isSameServer(std::string_view first, std::string_view second);

// The key a request to `address` carries. A key belongs to the server it was saved or given
// for: the stored key only to `storedKeyAddress`, the environment's router key only to the
// router. Empty when neither fits: then no key leaves for that server.
std::string keyFor(std::string_view address, std::string_view storedKey,
                   std::string_view storedKeyAddress, std::string_view environmentKey);

}  // namespace nuvrel::ModelServer
