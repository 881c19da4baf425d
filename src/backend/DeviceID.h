#pragma once
// The device identifier sent to the backend: the platform's identifier where it has one (on
// Linux an application-specific id derived from the machine id, never the raw machine id),
// otherwise a random UUID kept in the preferences under "nuvrel_device_id".

#include <string>

#include "platform/PreferencesStore.h"
#include "platform/SystemInfoPort.h"

namespace nuvrel::DeviceID {

inline constexpr const char* kFallbackKey = "nuvrel_device_id";

// Computed on the first call and kept for the rest of the process (later calls ignore their
// arguments); safe under concurrent first use.
std::string current(DeviceIdentity& identity, PreferencesStore& preferences);

// The uncached computation.
std::string compute(DeviceIdentity& identity, PreferencesStore& preferences);

}  // namespace nuvrel::DeviceID
