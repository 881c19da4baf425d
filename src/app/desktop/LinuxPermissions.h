#pragma once
// The three permissions on a Linux desktop: Accessibility is the session's assistive
// technology switch (applications export their trees only while it is on), screen capture is
// whether the display's pixels can be read, and the microphone is whether the sound server
// offers an input source. None of the checks prompts.

#include <memory>

#include "app/desktop/Desktop.h"
#include "platform/AudioInputPort.h"
#include "platform/PermissionPort.h"

namespace nuvrel {

// `desktop` and `audio` must outlive the port.
std::shared_ptr<PermissionPort> makeLinuxPermissions(DesktopPorts& desktop, AudioInputPort& audio);

}  // namespace nuvrel
