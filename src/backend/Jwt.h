#pragma once
// Reading the claims of a JSON Web Token. The signature is never checked: the client only
// looks at its own token's expiry and subject.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "core/runtime/Time.h"

namespace nuvrel::Jwt {

// The payload object: the middle of exactly three non-empty dot-separated pieces, Base64url
// decoded (padding optional). Absent when any step fails or it is not a JSON object.
std::optional<nlohmann::json> payload(std::string_view token);

// Expired when `now` is at least the "exp" claim minus 30 seconds; a token without a readable
// numeric "exp" counts as expired.
bool isExpired(std::string_view token, SystemTime now);

}  // namespace nuvrel::Jwt
