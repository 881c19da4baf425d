#include "ui/panel/PermissionGuide.h"

namespace nuvrel {

PermissionGuide::PermissionGuide(std::shared_ptr<PermissionPort> port,
                                 const Environment& environment)
    : port_(std::move(port)), environment_(environment) {}

const char* PermissionGuide::title(Step step) {
    switch (step) {
        case Step::accessibility:
            return "Accessibility";
        case Step::screenRecording:
            return "Screen Recording";
        case Step::microphone:
            return "Microphone";
    }
    return "";
}

const char* PermissionGuide::hint(Step step) {
    switch (step) {
        case Step::accessibility:
            return "Click Open Settings to turn on assistive technologies, then restart your "
                   "apps.";
        case Step::screenRecording:
            return "Log in to an X11 session: Wayland hides the screen from apps.";
        case Step::microphone:
            return "Plug in or enable a microphone, then choose it as the input device in the "
                   "sound settings.";
    }
    return "";
}

bool PermissionGuide::allGranted() {
    if (environment_.get("NUVREL_FORCE_SETUP")) return false;
    for (Step step : steps) {
        if (!isGranted(step)) return false;
    }
    return true;
}

}  // namespace nuvrel
