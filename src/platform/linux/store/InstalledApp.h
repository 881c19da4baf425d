#pragma once
// Facts about the installed program on Linux: its version, where it lives, where its resources
// are, and the operating system's own version text (os-release PRETTY_NAME and the kernel
// release).

#include <filesystem>

#include "platform/SystemInfoPort.h"

namespace nuvrel {

class InstalledApp final : public AppInstallation {
  public:
    // `osRelease` is read for PRETTY_NAME (the standard path unless a test gives another).
    explicit InstalledApp(std::filesystem::path osRelease = "/etc/os-release");

    std::string version() override;
    std::string executableFolder() override;
    // <prefix>/share/nuvrel beside an installed program, else a resources/ folder next to
    // the program, else the source tree's resources/ for a program run from the build tree.
    std::string resourceFolder() override;
    // The same choice for a program in `executableFolder`, built in `buildFolder` from
    // `sourceFolder`. An installed program never reads the source tree: whoever can write
    // there (a shared checkout) would choose its backend.
    static std::filesystem::path resourceFolderOf(const std::filesystem::path& executableFolder,
                                                  const std::filesystem::path& buildFolder,
                                                  const std::filesystem::path& sourceFolder);
    // The source tree this program was built from, when it runs from inside its build tree (a
    // developer's build, whatever its build type); empty for a program anywhere else, so that
    // an installed program never reads development files.
    std::filesystem::path developmentSourceFolder();
    static std::filesystem::path developmentSourceFolderOf(
        const std::filesystem::path& executableFolder, const std::filesystem::path& buildFolder,
        const std::filesystem::path& sourceFolder);
    std::string osVersion() override;

  private:
    std::filesystem::path osRelease_;
};

}  // namespace nuvrel
