#include "ScenarioTestSupport.h"

#include <sstream>

#include "app/simulate/Scenario.h"
#include "app/simulate/ScenarioRunner.h"

namespace nuvrel::test {

std::vector<Json> Timeline::with(const std::string& key) const {
    std::vector<Json> out;
    for (const auto& line : lines)
        if (line.contains(key)) out.push_back(line);
    return out;
}

std::vector<std::string> Timeline::overlays() const {
    std::vector<std::string> out;
    for (const auto& line : with("overlay")) {
        const std::string kind = line["overlay"];
        out.push_back(kind == "hidden" ? kind : kind + ": " + line["text"].get<std::string>());
    }
    return out;
}

std::vector<std::string> Timeline::logs() const {
    std::vector<std::string> out;
    for (const auto& line : with("log")) out.push_back(line["log"]);
    return out;
}

bool Timeline::logged(const std::string& text) const {
    for (const auto& line : logs())
        if (line == text) return true;
    return false;
}

bool Timeline::loggedPrefix(const std::string& prefix) const {
    for (const auto& line : logs())
        if (line.starts_with(prefix)) return true;
    return false;
}

std::optional<std::int64_t> Timeline::timeOf(const std::string& key,
                                             const std::optional<Json>& value) const {
    for (const auto& line : with(key))
        if (!value || line[key] == *value) return line["t"].get<std::int64_t>();
    return std::nullopt;
}

Timeline simulate(const Json& scenario) {
    std::ostringstream out;
    runScenario(Scenario::parse(scenario), out);
    Timeline timeline;
    std::istringstream in(out.str());
    std::string line;
    while (std::getline(in, line)) timeline.lines.push_back(Json::parse(line));
    return timeline;
}

std::string clickReply(const std::string& caption, int x, int y, bool finalStep) {
    return caption + "\n---ACTION---\naction=click\nx=" + std::to_string(x) +
           "\ny=" + std::to_string(y) + "\nis_final_step=" + (finalStep ? "true" : "false");
}

Json editorScenario() {
    return {{"router_key", "sk-test"},
            {"display", {1280, 800}},
            {"screen",
             {{"app_id", "org.gnome.TextEditor"},
              {"app_name", "Text Editor"},
              {"title", "notes.txt"},
              {"window", {0, 0, 1280, 800}},
              {"elements",
               {{{"role", "AXButton"}, {"label", "Save"}, {"frame", {1100, 10, 60, 30}}},
                {{"role", "AXButton"}, {"label", "Open"}, {"frame", {20, 10, 60, 30}}}}}}},
            {"events", Json::array()}};
}

}  // namespace nuvrel::test
