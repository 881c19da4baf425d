#pragma once
// The three permissions as a Linux desktop grants them:
// - accessibility: the session's accessibility bus reports assistive technologies enabled
//   (org.a11y.Status.IsEnabled) and the X server has XTest for synthetic input;
// - screen recording: an X11 session whose root window can be read, or sway's screencopy (other
//   Wayland desktops let no application see the screen);
// - microphone: the sound server has a default input source.
// Every check opens its own short-lived connection, so a poll sees changes at once.

#include "platform/PermissionPort.h"
#include "platform/linux/desktop/DesktopSession.h"

namespace nuvrel {

class LinuxPermissions final : public PermissionPort {
  public:
    PermissionStatus check(PermissionStep step) override;
    // Accessibility: switches IsEnabled on and, where the desktop keeps one, its
    // toolkit-accessibility setting; otherwise opens the accessibility settings. Microphone:
    // opens a mixer (pavucontrol) or the desktop's sound settings. Screen recording: nothing
    // an application can change.
    bool openSettings(PermissionStep step) override;

    PermissionStatus accessibility();
    PermissionStatus screenRecording();
    PermissionStatus microphone();
    // Which desktop this is and what works there.
    static DesktopDecision desktop();
};

}  // namespace nuvrel
