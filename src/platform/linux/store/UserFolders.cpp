#include "platform/linux/store/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace nuvrel {

std::filesystem::path userFolder(const char* variable, const char* belowHome) {
    if (const char* xdg = std::getenv(variable); xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    if ((!home || !*home) && getpwuid(getuid())) home = getpwuid(getuid())->pw_dir;
    // Never a shared folder such as /tmp, where anyone could put files there for us first.
    if (!home || *home != '/') throw std::runtime_error("No home folder: set HOME");
    return std::filesystem::path(home) / belowHome;
}

}  // namespace nuvrel
