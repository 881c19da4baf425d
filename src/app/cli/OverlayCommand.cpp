// nuvrel-cli overlay render --state S [--text TEXT] [--streaming TEXT] [--at X,Y] [--size W,H]
// --out FILE.png: a picture of the overlay, drawn offscreen with alpha.
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/cli/Commands.h"
#include "app/cli/PointArgument.h"
#ifdef NUVREL_HAVE_QT_UI
#include "ui/qt/OverlayRender.h"
#endif

namespace nuvrel::cli {
#ifndef NUVREL_HAVE_QT_UI
int runOverlay(const std::vector<std::string>&) {
    std::cerr << "nuvrel-cli overlay: this build has no Qt interface" << std::endl;
    return 1;
}
#else

int runOverlay(const std::vector<std::string>& args) {
    const Command& command = *findCommand("overlay");
    if (args.empty() || args[0] != "render") return usageError(command, "expected: render");
    qt::OverlayRenderRequest request;
    bool haveState = false;
    for (std::size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return usageError(command, "missing value after " + args[i]);
        const std::string& option = args[i];
        const std::string& value = args[i + 1];
        if (option == "--state") {
            if (!qt::isOverlayRenderState(value))
                return usageError(command, "unknown state '" + value + "'");
            request.state = value;
            haveState = true;
        } else if (option == "--text") {
            request.text = value;
        } else if (option == "--streaming") {
            request.streaming = value;
        } else if (option == "--at") {
            const auto at = parsePointArgument(value);
            if (!at) return usageError(command, "--at wants X,Y, got '" + value + "'");
            request.at = *at;
        } else if (option == "--size") {
            const auto size = parsePointArgument(value);
            if (!size || size->x < 1 || size->y < 1 || size->x > 16384 || size->y > 16384 ||
                size->x != static_cast<int>(size->x) || size->y != static_cast<int>(size->y))
                return usageError(command, "--size wants W,H (whole numbers 1 to 16384)");
            request.size = {size->x, size->y};
        } else if (option == "--out") {
            if (value.empty()) return usageError(command, "--out needs a FILE");
            request.out = value;
        } else {
            return usageError(command, "unexpected argument: " + option);
        }
    }
    if (!haveState) return usageError(command, "missing --state");
    if (request.out.empty()) return usageError(command, "missing --out FILE");
    const std::string error = qt::renderOverlayToPng(request);
    if (!error.empty()) {
        std::cerr << "nuvrel-cli overlay: " << error << std::endl;
        return 1;
    }
    std::cout << nlohmann::json{{"out", request.out},
                                {"size", {int(request.size.width), int(request.size.height)}}}
                     .dump()
              << std::endl;
    return 0;
}
#endif

}  // namespace nuvrel::cli
