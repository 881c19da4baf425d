// Feeds arbitrary bytes as a token, and as the payload of a well-formed token, so the Base64url
// step and the JSON step are both explored. A payload is only ever an object, and expiry is
// decided without throwing.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "backend/Jwt.h"
#include "core/Base64.h"

using namespace nuvrel;
using fuzz::check;

namespace {

std::string base64url(const std::uint8_t* data, std::size_t size) {
    std::string text = base64Encode(data, size);
    for (char& c : text) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

void probe(std::string_view token) {
    if (const auto payload = Jwt::payload(token)) check(payload->is_object());
    for (const auto seconds : {0LL, 1700000000LL, -1LL, 9223372036LL}) {
        Jwt::isExpired(token, SystemTime(std::chrono::seconds(seconds)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    probe(std::string_view(reinterpret_cast<const char*>(data), size));
    probe("eyJhbGciOiJIUzI1NiJ9." + base64url(data, size) + ".c2ln");
    return 0;
}
