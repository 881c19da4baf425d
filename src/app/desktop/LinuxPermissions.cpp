#include "app/desktop/LinuxPermissions.h"

namespace nuvrel {

namespace {

class LinuxPermissions final : public PermissionPort {
  public:
    LinuxPermissions(DesktopPorts& desktop, AudioInputPort& audio)
        : desktop_(desktop), audio_(audio) {}

    PermissionStatus check(PermissionStep step) override {
        switch (step) {
            case PermissionStep::accessibility:
                if (desktop_.accessibility().isProcessTrusted())
                    return {true, "Assistive technologies are on"};
                return {false, "Assistive technologies are off for this session"};
            case PermissionStep::screenRecording:
                if (desktop_.windowSystem().screenCaptureAllowed())
                    return {true, "The display can be read"};
                return {false, "The display's pixels cannot be read"};
            case PermissionStep::microphone: {
                std::string error;
                if (audio_.inputSampleRate(error)) return {true, "An input source is available"};
                return {false, error.empty() ? "No input source" : error};
            }
        }
        return {};
    }

    bool openSettings(PermissionStep step) override {
        // The desktop's own pages for each permission, where the session offers one.
        switch (step) {
            case PermissionStep::accessibility:
                return desktop_.workspace().openURL("settings://universal-access");
            case PermissionStep::screenRecording:
                return desktop_.workspace().openURL("settings://privacy");
            case PermissionStep::microphone:
                return desktop_.workspace().openURL("settings://sound");
        }
        return false;
    }

  private:
    DesktopPorts& desktop_;
    AudioInputPort& audio_;
};

}  // namespace

std::shared_ptr<PermissionPort> makeLinuxPermissions(DesktopPorts& desktop, AudioInputPort& audio) {
    return std::make_shared<LinuxPermissions>(desktop, audio);
}

}  // namespace nuvrel
