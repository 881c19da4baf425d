#pragma once
// The chat-completions stream as a model server sends it, for tests that play that server.

#include <string>

#include <nlohmann/json.hpp>

namespace nuvrel::test {

// One server-sent event carrying a content delta.
inline std::string contentEvent(const std::string& content) {
    return "data: " + nlohmann::json{{"choices", {{{"delta", {{"content", content}}}}}}}.dump() +
           "\n\n";
}

}  // namespace nuvrel::test
