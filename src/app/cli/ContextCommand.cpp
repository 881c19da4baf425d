#include <iostream>

#include "app/cli/Commands.h"
#include "app/cli/RecordJson.h"
#include "platform/linux/desktop/OpenDesktop.h"
#include "screen/CaptureContext.h"

namespace nuvrel::cli {

// The frontmost application's context as the question pipeline builds it: the window title
// comes from a capture of the active window, the browser address is included.
int runContext(const std::vector<std::string>& args) {
    if (!args.empty())
        return usageError(*findCommand("context"), "unexpected argument: " + args[0]);
    std::string error;
    auto desktop = openDesktop(error);
    if (!desktop) {
        std::cerr << "nuvrel-cli context: " << error << std::endl;
        return 1;
    }
    CaptureContextBuilder builder(*desktop);
    const auto capture = builder.screenshot(ScreenCapture::FieldRead::reuse);
    const auto context = builder.appContext(builder.appId(), capture, true);
    std::cout << printable(toJson(context)) << std::endl;
    return 0;
}

}  // namespace nuvrel::cli
