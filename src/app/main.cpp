// The Nuvrel application.
#include <cstdio>

#include "nuvrel/Version.h"

int main() {
    std::printf("Nuvrel %s\n", nuvrel::kVersion);
    std::printf("The desktop interface is not part of this build yet; use nuvrel-cli.\n");
    return 0;
}
