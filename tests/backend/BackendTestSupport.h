#pragma once
// Helpers shared by the backend tests: tokens with chosen claims.

#include <nlohmann/json.hpp>
#include <string>

#include "core/Base64.h"
#include "core/runtime/Time.h"

namespace nuvrel::test {

inline std::string base64Url(const std::string& bytes) {
    std::string b64 =
        base64Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    for (char& c : b64) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    while (!b64.empty() && b64.back() == '=') b64.pop_back();
    return b64;
}

// header.payload.signature with the payload as given (Base64url, no padding).
inline std::string makeJwt(const nlohmann::json& payload) {
    return base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64Url(payload.dump()) + "." +
           base64Url("signature");
}

inline double epochSeconds(SystemTime t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// A token expiring `seconds` after `now`.
inline std::string tokenExpiringIn(SystemTime now, double seconds, const std::string& sub = "u1") {
    return makeJwt({{"sub", sub}, {"exp", static_cast<long long>(epochSeconds(now) + seconds)}});
}

}  // namespace nuvrel::test
