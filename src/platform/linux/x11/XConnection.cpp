#include "platform/linux/x11/XConnection.h"

#include <cstdlib>

#include "platform/linux/x11/XErrorTrap.h"

namespace nuvrel::x11 {

std::unique_ptr<XConnection> XConnection::open(std::string& error, const char* name) {
    installXErrorHandler();
    Display* display = XOpenDisplay(name);
    if (!display) {
        const char* env = name ? name : std::getenv("DISPLAY");
        error = std::string("cannot open X display ") + (env && *env ? env : "(DISPLAY unset)");
        return nullptr;
    }
    return std::unique_ptr<XConnection>(new XConnection(display));
}

XConnection::~XConnection() {
    XCloseDisplay(display_);
}

Atom XConnection::atom(const char* name) {
    std::lock_guard lock(atomsMutex_);
    auto it = atoms_.find(name);
    if (it != atoms_.end()) return it->second;
    Atom a = XInternAtom(display_, name, False);
    atoms_.emplace(name, a);
    return a;
}

}  // namespace nuvrel::x11
