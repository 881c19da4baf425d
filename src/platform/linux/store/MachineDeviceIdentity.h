#pragma once
// The device identity on Linux: an id derived from the machine id for this application only
// (so the raw machine id never leaves the machine), written like a hardware UUID.

#include "platform/SystemInfoPort.h"

namespace nuvrel {

class MachineDeviceIdentity final : public DeviceIdentity {
  public:
    std::optional<std::string> platformUUID() override;
};

}  // namespace nuvrel
