// nuvrel-cli reply parse | reply assemble --frame X,Y,W,H --size W,H: what the program reads out
// of a complete model reply (stdin), before and after mapping pixels to screen points.
#include <iostream>
#include <iterator>
#include <sstream>

#include "app/cli/Commands.h"
#include "app/cli/Json.h"
#include "reasoning/StreamingResponseParser.h"
#include "reasoning/VisionResponse.h"

namespace nuvrel::cli {
namespace {

std::string readStdin() {
    return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
}

// "a,b,c" -> numbers; false when the count differs or a piece is not a number.
bool parseNumbers(const std::string& text, std::size_t count, std::vector<double>& out) {
    out.clear();
    std::stringstream ss(text);
    std::string piece;
    while (std::getline(ss, piece, ',')) {
        try {
            std::size_t used = 0;
            out.push_back(std::stod(piece, &used));
            if (used != piece.size()) return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    return out.size() == count;
}

nlohmann::json parsedActionJson(const ParsedAction& a) {
    nlohmann::json bbox = nullptr;
    if (a.bbox) bbox = {a.bbox->x1, a.bbox->y1, a.bbox->x2, a.bbox->y2};
    return {{"x", optionalJson(a.x)},
            {"y", optionalJson(a.y)},
            {"action", a.action},
            {"text", optionalJson(a.text)},
            {"scroll_direction", optionalJson(a.scrollDirection)},
            {"is_final_step", a.isFinalStep},
            {"steps_estimate", optionalJson(a.stepsEstimate)},
            {"bbox", bbox}};
}

nlohmann::json actionJson(const CUAction& action) {
    return std::visit(
        [](const auto& a) -> nlohmann::json {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, cu::Click>) {
                return {{"kind", "click"}, {"point", toJson(a.point)}};
            } else if constexpr (std::is_same_v<T, cu::DoubleClick>) {
                return {{"kind", "double_click"}, {"point", toJson(a.point)}};
            } else if constexpr (std::is_same_v<T, cu::RightClick>) {
                return {{"kind", "right_click"}, {"point", toJson(a.point)}};
            } else if constexpr (std::is_same_v<T, cu::Type>) {
                return {{"kind", "type"}, {"text", a.text}};
            } else if constexpr (std::is_same_v<T, cu::Key>) {
                return {{"kind", "key"}, {"text", a.combo}};
            } else {
                return {{"kind", "scroll"}, {"point", toJson(a.point)}, {"delta", a.deltaY}};
            }
        },
        action);
}

int runParse(const Command& command, const std::vector<std::string>& args) {
    if (args.size() != 1) return usageError(command, "parse takes no arguments");
    auto result = StreamingResponseParser::parse(readStdin());
    nlohmann::json out = {{"caption", result.caption},
                          {"action", result.action ? parsedActionJson(*result.action) : nullptr}};
    std::cout << out.dump() << std::endl;
    return 0;
}

int runAssemble(const Command& command, const std::vector<std::string>& args) {
    std::optional<std::string> frameText, sizeText;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if ((args[i] == "--frame" || args[i] == "--size") && i + 1 < args.size()) {
            (args[i] == "--frame" ? frameText : sizeText) = args[i + 1];
            ++i;
        } else {
            return usageError(command, "unexpected argument: " + args[i]);
        }
    }
    std::vector<double> frame, size;
    if (!frameText || !parseNumbers(*frameText, 4, frame)) {
        return usageError(command, "--frame X,Y,W,H is required");
    }
    if (!sizeText || !parseNumbers(*sizeText, 2, size)) {
        return usageError(command, "--size W,H is required");
    }
    VisionMeta meta{{frame[0], frame[1], frame[2], frame[3]},
                    static_cast<std::int64_t>(size[0]),
                    static_cast<std::int64_t>(size[1])};
    auto result = VisionResponse::computerUseResult(readStdin(), meta);
    nlohmann::json out = {
        {"screen_point", result.screenPoint ? toJson(*result.screenPoint) : nullptr},
        {"caption", result.caption},
        {"action", result.action ? actionJson(*result.action) : nullptr},
        {"stop_reason", optionalJson(result.stopReason)},
        {"is_final_step", result.isFinalStep},
        {"bbox", result.bbox ? toJson(*result.bbox) : nullptr}};
    std::cout << out.dump() << std::endl;
    return 0;
}

}  // namespace

int runReply(const std::vector<std::string>& args) {
    const Command& command = *findCommand("reply");
    if (args.empty()) return usageError(command, "missing subcommand");
    if (args[0] == "parse") return runParse(command, args);
    if (args[0] == "assemble") return runAssemble(command, args);
    return usageError(command, "unknown subcommand " + args[0]);
}

}  // namespace nuvrel::cli
