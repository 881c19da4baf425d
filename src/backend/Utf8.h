#pragma once
// UTF-8 validation for text read from files and stores.

#include <string_view>

namespace nuvrel {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::string_view text);

}  // namespace nuvrel
