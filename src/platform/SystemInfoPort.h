#pragma once
// Facts about the machine and the installed program.

#include <optional>
#include <string>

namespace nuvrel {

class DeviceIdentity {
  public:
    virtual ~DeviceIdentity() = default;
    // The machine's stable hardware/installation identifier; absent when unreadable.
    virtual std::optional<std::string> platformUUID() = 0;
};

class AppInstallation {
  public:
    virtual ~AppInstallation() = default;
    virtual std::string version() = 0;
    // Folder holding the installed program (where a .env may sit beside it).
    virtual std::string executableFolder() = 0;
    // Folder of the program's resources (icons, vector images).
    virtual std::string resourceFolder() = 0;
    // The operating system's own version text.
    virtual std::string osVersion() = 0;
};

class UpdateChecker {
  public:
    virtual ~UpdateChecker() = default;
    // Starts an interactive check for updates.
    virtual void checkForUpdates() = 0;
};

}  // namespace nuvrel
