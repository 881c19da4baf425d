#include "platform/linux/store/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace nuvrel {

std::filesystem::path userFolder(const char* variable, const char* belowHome) {
    if (const char* xdg = std::getenv(variable); xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    if ((!home || !*home) && getpwuid(getuid())) home = getpwuid(getuid())->pw_dir;
    return std::filesystem::path(home ? home : "/tmp") / belowHome;
}

}  // namespace nuvrel
