#include "backend/Jwt.h"

#include <string>
#include <vector>

#include "core/Base64.h"

namespace nuvrel::Jwt {

std::optional<nlohmann::json> payload(std::string_view token) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= token.size()) {
        auto dot = token.find('.', start);
        if (dot == std::string_view::npos) dot = token.size();
        if (dot > start) pieces.push_back(token.substr(start, dot - start));
        start = dot + 1;
    }
    if (pieces.size() != 3) return std::nullopt;
    std::string b64(pieces[1]);
    for (char& c : b64) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    while (b64.size() % 4 != 0) b64.push_back('=');
    auto bytes = base64Decode(b64);
    if (!bytes) return std::nullopt;
    auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr,
                                      /*allow_exceptions=*/false);
    if (!json.is_object()) return std::nullopt;
    return json;
}

bool isExpired(std::string_view token, SystemTime now) {
    auto claims = payload(token);
    if (!claims) return true;
    auto exp = claims->find("exp");
    if (exp == claims->end() || !exp->is_number()) return true;
    const double nowSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    return nowSeconds >= exp->get<double>() - 30.0;
}

}  // namespace nuvrel::Jwt
