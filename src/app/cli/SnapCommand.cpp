// nuvrel-cli snap --point X,Y --caption TEXT --threshold N < elements.json: the rectangle a
// model's point snaps to.
#include <charconv>
#include <iostream>

#include "app/cli/Commands.h"
#include "app/cli/ElementsInput.h"
#include "app/cli/Json.h"
#include "app/cli/PointArgument.h"
#include "reasoning/ReasoningRouter.h"

namespace nuvrel::cli {
namespace {

std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

int runSnap(const std::vector<std::string>& args) {
    const Command& command = *findCommand("snap");
    std::optional<Point> point;
    std::optional<std::string> caption;
    std::optional<double> threshold;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return usageError(command, "missing value after " + args[i]);
        const std::string& value = args[i + 1];
        if (args[i] == "--point") {
            point = parsePointArgument(value);
            if (!point) return usageError(command, "--point wants X,Y, got '" + value + "'");
        } else if (args[i] == "--caption") {
            caption = value;
        } else if (args[i] == "--threshold") {
            threshold = parseNumber(value);
            if (!threshold || *threshold < 0) {
                return usageError(command, "--threshold wants a distance, got '" + value + "'");
            }
        } else {
            return usageError(command, "unknown option " + args[i]);
        }
    }
    if (!point || !caption || !threshold) {
        return usageError(command, "--point, --caption and --threshold are required");
    }
    std::vector<AXElementInfo> elements;
    try {
        elements = readElementsFromStdin();
    } catch (const std::invalid_argument& e) {
        return usageError(command, e.what());
    }
    const auto snapped = ReasoningRouter::snapToAXElement(*point, *caption, elements, *threshold);
    nlohmann::json out = {
        {"rect", toJson(snapped.rect)},
        {"label", snapped.element ? nlohmann::json(snapped.element->label) : nlohmann::json()},
        {"role",
         snapped.element ? nlohmann::json(snapped.element->role.wire()) : nlohmann::json()}};
    std::cout << out.dump() << std::endl;
    return 0;
}

}  // namespace nuvrel::cli
