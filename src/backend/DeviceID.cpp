#include "backend/DeviceID.h"

#include <mutex>

#include "core/Uuid.h"

namespace nuvrel::DeviceID {

std::string compute(DeviceIdentity& identity, PreferencesStore& preferences) {
    if (auto platform = identity.platformUUID(); platform && !platform->empty()) return *platform;
    if (auto stored = preferences.get(kFallbackKey)) {
        if (auto* s = std::get_if<std::string>(&*stored); s && !s->empty()) return *s;
    }
    std::string fresh = Uuid::random().uuidString();
    preferences.set(kFallbackKey, fresh);
    return fresh;
}

std::string current(DeviceIdentity& identity, PreferencesStore& preferences) {
    static std::once_flag once;
    static std::string value;
    std::call_once(once, [&] { value = compute(identity, preferences); });
    return value;
}

}  // namespace nuvrel::DeviceID
