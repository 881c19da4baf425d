#include "app/cli/ElementsInput.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace nuvrel::cli {
namespace {

using nlohmann::json;

std::string textOr(const json& object, const char* key, std::string fallback) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (!it->is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not a string");
    return it->get<std::string>();
}

std::optional<std::string> optionalText(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return textOr(object, key, {});
}

bool flagOr(const json& object, const char* key, bool fallback) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) throw std::runtime_error(std::string("\"") + key + "\" is not a boolean");
    return it->get<bool>();
}

std::int64_t integerOr(const json& object, const char* key, std::int64_t fallback) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (!it->is_number_integer()) {
        throw std::runtime_error(std::string("\"") + key + "\" is not an integer");
    }
    return it->get<std::int64_t>();
}

Rect frameOf(const json& object) {
    const auto it = object.find("frame");
    if (it == object.end() || it->is_null()) return {};
    if (!it->is_array() || it->size() != 4 ||
        !std::all_of(it->begin(), it->end(), [](const json& v) { return v.is_number(); })) {
        throw std::runtime_error("\"frame\" is not [x, y, width, height]");
    }
    return {(*it)[0].get<double>(), (*it)[1].get<double>(), (*it)[2].get<double>(),
            (*it)[3].get<double>()};
}

}  // namespace

std::vector<AXElementInfo> readElements(std::istream& in) {
    json doc;
    try {
        doc = json::parse(in);
    } catch (const json::parse_error& e) {
        throw std::runtime_error(std::string("elements input is not JSON: ") + e.what());
    }
    if (doc.is_object() && doc.contains("elements")) doc = doc["elements"];
    if (!doc.is_array()) throw std::runtime_error("elements input is not a JSON array");

    std::vector<AXElementInfo> elements;
    elements.reserve(doc.size());
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const json& e = doc[i];
        if (!e.is_object()) {
            throw std::runtime_error("element " + std::to_string(i) + " is not an object");
        }
        try {
            AXElementInfo info;
            info.index = integerOr(e, "index", static_cast<std::int64_t>(i));
            info.role = textOr(e, "role", "");
            info.label = textOr(e, "label", "");
            info.frame = frameOf(e);
            info.isEnabled = flagOr(e, "is_enabled", true);
            info.roleDescription = textOr(e, "role_description", "");
            info.subrole = textOr(e, "subrole", "");
            info.isFocused = flagOr(e, "is_focused", false);
            info.isSelected = flagOr(e, "is_selected", false);
            info.value = optionalText(e, "value");
            info.placeholder = optionalText(e, "placeholder");
            info.parentLabel = optionalText(e, "parent_label");
            info.depth = integerOr(e, "depth", 0);
            elements.push_back(std::move(info));
        } catch (const std::runtime_error& error) {
            throw std::runtime_error("element " + std::to_string(i) + ": " + error.what());
        }
    }
    return elements;
}

}  // namespace nuvrel::cli
