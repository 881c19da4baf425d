#include <iostream>

#include "app/cli/Commands.h"
#include "app/cli/RecordJson.h"
#include "platform/linux/desktop/OpenDesktop.h"
#include "screen/AppContextBuilder.h"
#include "screen/ScreenCapture.h"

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
    const auto capture = ScreenCapture::captureActiveWindow(*desktop);
    const auto frontmost = desktop->workspace().frontmostApplication();
    const std::string appId =
        frontmost && frontmost->appId ? *frontmost->appId : std::string("unknown");
    const auto context =
        AppContextBuilder::makeForActiveApp(desktop->accessibility(), desktop->workspace(), appId,
                                            capture ? capture->windowTitle : std::nullopt, true);
    std::cout << printable(toJson(context)) << std::endl;
    return 0;
}

}  // namespace nuvrel::cli
