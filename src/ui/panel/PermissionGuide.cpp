#include "ui/panel/PermissionGuide.h"
#include "core/UserTexts.h"

namespace nuvrel {

PermissionGuide::PermissionGuide(std::shared_ptr<PermissionPort> port,
                                 const Environment& environment)
    : port_(std::move(port)), environment_(environment) {}

const char* PermissionGuide::title(Step step) {
    switch (step) {
        case Step::accessibility:
            return texts::accessibilityStep;
        case Step::screenRecording:
            return texts::screenRecordingStep;
        case Step::microphone:
            return texts::microphoneStep;
    }
    return "";
}

const char* PermissionGuide::hint(Step step) {
    switch (step) {
        case Step::accessibility:
            return texts::accessibilityHint;
        case Step::screenRecording:
            return texts::screenRecordingHint;
        case Step::microphone:
            return texts::microphoneHint;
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
