#pragma once
// Runs a scenario in process and reads its report back as JSON lines.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nuvrel::test {

using Json = nlohmann::json;

struct Timeline {
    std::vector<Json> lines;

    // Lines that carry `key`, in order.
    std::vector<Json> with(const std::string& key) const;
    // The overlay changes as "message: text", "error: text" or "hidden".
    std::vector<std::string> overlays() const;
    std::vector<std::string> logs() const;
    bool logged(const std::string& line) const;
    bool loggedPrefix(const std::string& prefix) const;
    // Virtual time of the first line with `key` (equal to `value` when given).
    std::optional<std::int64_t> timeOf(const std::string& key,
                                       const std::optional<Json>& value = std::nullopt) const;
};

Timeline simulate(const Json& scenario);

// A reply that points at (x, y) with a click.
std::string clickReply(const std::string& caption, int x, int y, bool finalStep);

// A Text Editor window with a Save and an Open button, configured with a router key.
Json editorScenario();

}  // namespace nuvrel::test
