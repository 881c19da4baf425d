#pragma once
// ISO 8601 time stamps as the backend stores them: UTC, whole seconds, "Z" suffix.

#include <string>

#include "core/runtime/Time.h"

namespace nuvrel {

std::string iso8601(SystemTime time);

}  // namespace nuvrel
