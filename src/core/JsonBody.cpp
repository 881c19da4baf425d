#include "core/JsonBody.h"

namespace nuvrel {

nlohmann::json decodeJsonBody(std::string_view body) {
    auto json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) throw JsonDecodeError();
    return json;
}

}  // namespace nuvrel
