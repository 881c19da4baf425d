#include <algorithm>
#include <iostream>

#include "app/cli/Commands.h"
#include "app/cli/RecordJson.h"
#include "app/cli/Timing.h"
#include "core/TemporaryFiles.h"
#include "platform/linux/desktop/OpenDesktop.h"
#include "screen/ScreenCapture.h"

namespace nuvrel::cli {

namespace {

// Captures the active window (or with --display the main display), writes the JPEG to the
// file and prints the capture's geometry.
int writeCapture(const Command& command, const std::vector<std::string>& args) {
    bool display = false;
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--display" && !display) {
            display = true;
        } else if (args[i] == "--out" && out.empty()) {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return usageError(command, "--out needs a FILE");
            out = args[++i];
        } else {
            return usageError(command, "unexpected argument: " + args[i]);
        }
    }
    if (out.empty()) return usageError(command, "missing --out FILE");

    std::string error;
    auto desktop = openDesktop(error);
    if (!desktop) {
        std::cerr << "nuvrel-cli capture: " << error << std::endl;
        return 1;
    }
    const auto capture = display ? ScreenCapture::captureMainDisplay(*desktop)
                                 : ScreenCapture::captureActiveWindow(*desktop);
    if (!capture) {
        std::cerr << "nuvrel-cli capture: Could not capture screen" << std::endl;
        return 1;
    }
    // The picture shows whatever the screen showed: readable by this user only. A file already
    // there is replaced by a new one rather than written through (it may be a link, or
    // readable by others).
    try {
        removeFileQuietly(out);
        writePrivateFile(out, capture->jpegData);
    } catch (const std::exception& e) {
        std::cerr << "nuvrel-cli capture: cannot write " << out << ": " << e.what() << std::endl;
        return 1;
    }
    std::cout << printable(toJson(*capture)) << std::endl;
    return 0;
}

// Measures the active-window capture (or with --display the main display's, as a question's
// request takes it) with its JPEG and what it hides.
int measure(const Command& command, std::vector<std::string> args) {
    const auto flag = std::find(args.begin(), args.end(), "--display");
    const bool display = flag != args.end();
    if (display) args.erase(flag);
    std::string problem;
    const auto runs = parseRuns(args, 10, problem);
    if (!runs) return usageError(command, problem);
    std::string error;
    auto desktop = openDesktop(error);
    if (!desktop) {
        std::cerr << "nuvrel-cli capture: " << error << std::endl;
        return 1;
    }
    std::optional<CapturedScreen> last;
    const auto times = timeRuns(*runs, [&] {
        last = display ? ScreenCapture::captureMainDisplay(*desktop)
                       : ScreenCapture::captureActiveWindow(*desktop);
        return last && last->image;
    });
    if (!times) {
        std::cerr << "nuvrel-cli capture: Could not capture screen" << std::endl;
        return 1;
    }
    nlohmann::ordered_json out;
    out["runs"] = times->runs;
    out["median_ms"] = times->medianMs;
    out["min_ms"] = times->minMs;
    out["width"] = last->image->width;
    out["height"] = last->image->height;
    out["jpeg_bytes"] = last->jpegData.size();
    std::cout << out.dump() << std::endl;
    return 0;
}

}  // namespace

int runCapture(const std::vector<std::string>& args) {
    const auto& command = *findCommand("capture");
    if (!args.empty() && args[0] == "time")
        return measure(command, std::vector<std::string>(args.begin() + 1, args.end()));
    return writeCapture(command, args);
}

}  // namespace nuvrel::cli
