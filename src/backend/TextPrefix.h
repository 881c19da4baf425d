#pragma once
// Cutting user text to a number of characters as a reader counts them (grapheme clusters), so
// a cut never splits an accented letter, an emoji sequence or a UTF-8 byte sequence.

#include <cstddef>
#include <string>
#include <string_view>

namespace nuvrel {

std::string prefixCharacters(std::string_view utf8, std::size_t count);

}  // namespace nuvrel
