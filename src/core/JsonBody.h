#pragma once
// Decoding response bodies. A body that is not JSON raises JsonDecodeError, whose text never
// quotes the body (it may hold tokens).

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace nuvrel {

class JsonDecodeError : public std::runtime_error {
  public:
    JsonDecodeError() : std::runtime_error("The server's response is not valid JSON.") {}
};

nlohmann::json decodeJsonBody(std::string_view body);

}  // namespace nuvrel
