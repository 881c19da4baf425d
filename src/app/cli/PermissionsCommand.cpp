// nuvrel-cli permissions: the setup screen's three checks on this desktop, with what was found,
// and which desktop this is with what works there.
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/cli/Commands.h"
#include "platform/linux/permissions/LinuxPermissions.h"
#include "ui/panel/PermissionGuide.h"

namespace nuvrel::cli {

int runPermissions(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::cerr << "usage: nuvrel-cli permissions" << std::endl;
        return 2;
    }
    PermissionGuide guide(std::make_shared<LinuxPermissions>());
    auto accessibility = guide.status(PermissionStep::accessibility);
    auto screen = guide.status(PermissionStep::screenRecording);
    auto microphone = guide.status(PermissionStep::microphone);
    nlohmann::ordered_json out;
    out["accessibility"] = accessibility.granted;
    out["screen_recording"] = screen.granted;
    out["microphone"] = microphone.granted;
    out["all_granted"] = accessibility.granted && screen.granted && microphone.granted;
    out["details"] = {{"accessibility", accessibility.detail},
                      {"screen_recording", screen.detail},
                      {"microphone", microphone.detail}};
    const auto desktop = LinuxPermissions::desktop();
    out["desktop"] = {{"name", desktop.desktop}, {"works", desktop.summary}};
    std::cout << out.dump() << std::endl;
    return 0;
}

}  // namespace nuvrel::cli
