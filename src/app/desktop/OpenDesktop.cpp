#include "app/desktop/Desktop.h"

namespace nuvrel {

std::unique_ptr<DesktopPorts> openDesktop(std::string& error) {
    error = "this build has no desktop adapters";
    return nullptr;
}

}  // namespace nuvrel
