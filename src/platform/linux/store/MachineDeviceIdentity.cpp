#include "platform/linux/store/MachineDeviceIdentity.h"

#include <systemd/sd-id128.h>

#include <cstdio>

namespace nuvrel {
namespace {

// Fixed for Nuvrel: the same machine always gives the same id, other applications' ids differ.
constexpr sd_id128_t kApplicationId = {{0x9b, 0x80, 0x55, 0xa8, 0xff, 0x78, 0x4b, 0xe6, 0xbd, 0x03,
                                        0x1f, 0xfd, 0x57, 0xa4, 0x30, 0x94}};

}  // namespace

std::optional<std::string> MachineDeviceIdentity::platformUUID() {
    sd_id128_t id;
    if (sd_id128_get_machine_app_specific(kApplicationId, &id) < 0) return std::nullopt;
    char text[37];
    const auto* b = id.bytes;
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return std::string(text);
}

}  // namespace nuvrel
