#pragma once
// The few Unicode-aware text operations the screen readers need (UTF-8 in and out).

#include <cstddef>
#include <string>
#include <string_view>

namespace nuvrel::UnicodeText {

// Removes white space and line breaks (the Unicode White_Space property) from both ends.
std::string trimmed(std::string_view text);

// The first `count` user-perceived characters (grapheme clusters) and whether any were left
// over, so that a cut never splits an emoji or a letter from its accent.
struct Prefix {
    std::string text;
    bool truncated = false;
};
Prefix characterPrefix(std::string_view text, std::size_t count);

// Case-insensitive containment, with full Unicode case folding.
bool containsCaseInsensitive(std::string_view haystack, std::string_view needle);

}  // namespace nuvrel::UnicodeText
