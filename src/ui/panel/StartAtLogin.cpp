#include "ui/panel/StartAtLogin.h"
#include "core/UserTexts.h"

namespace nuvrel {

void StartAtLoginSwitch::flip() {
    if (!isAvailable()) return;
    const bool wanted = !entry_.isEnabled();
    std::string error;
    if (entry_.setEnabled(wanted, error)) {
        error_.reset();
    } else {
        error_ = std::string(wanted ? texts::startAtLoginNotOn : texts::startAtLoginNotOff) + error;
    }
}

}  // namespace nuvrel
