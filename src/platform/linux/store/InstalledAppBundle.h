#pragma once
// Facts about the installed program on Linux: its version, where it lives, where its resources
// are, and the operating system's own version text (os-release PRETTY_NAME and the kernel
// release).

#include <filesystem>

#include "platform/SystemInfoPort.h"

namespace nuvrel {

class InstalledAppBundle final : public AppBundle {
  public:
    // `osRelease` is read for PRETTY_NAME (the standard path unless a test gives another).
    explicit InstalledAppBundle(std::filesystem::path osRelease = "/etc/os-release");

    std::string version() override;
    std::string executableFolder() override;
    // <prefix>/share/nuvrel beside an installed program, else a resources/ folder next to
    // the program, else the source tree's resources/ (development builds).
    std::string resourceFolder() override;
    std::string osVersion() override;

  private:
    std::filesystem::path osRelease_;
};

}  // namespace nuvrel
