#pragma once
// The three things the assistant needs from the desktop, checked without prompting, and the
// desktop's own pages to grant them.

#include <string>

namespace nuvrel {

enum class PermissionStep { accessibility, screenRecording, microphone };

struct PermissionStatus {
    bool granted = false;
    // What was found, in words the user can act on.
    std::string detail;
};

class PermissionPort {
  public:
    virtual ~PermissionPort() = default;
    virtual PermissionStatus check(PermissionStep step) = 0;
    // Grants what the program may grant itself, otherwise opens the desktop's settings page;
    // false when nothing could be done.
    virtual bool openSettings(PermissionStep step) = 0;
};

}  // namespace nuvrel
