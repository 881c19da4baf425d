#include "ui/panel/StartAtLogin.h"

namespace nuvrel {

void StartAtLoginSwitch::flip() {
    if (!isAvailable()) return;
    const bool wanted = !entry_.isEnabled();
    std::string error;
    if (entry_.setEnabled(wanted, error)) {
        error_.reset();
    } else {
        error_ = (wanted ? "Could not turn on start at login: "
                         : "Could not turn off start at login: ") +
                 error;
    }
}

}  // namespace nuvrel
