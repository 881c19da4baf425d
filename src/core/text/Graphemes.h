#pragma once
// User-perceived characters (extended grapheme clusters, via ICU): counting and cutting text
// so that a cut never splits an accented letter, an emoji sequence or a UTF-8 sequence.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvrel::text {

// Offsets where characters start, followed by text.size(): bytes for UTF-8, code units for
// UTF-16. Ill-formed UTF-8 counts as U+FFFD per maximal subpart.
std::vector<std::size_t> graphemeBoundaries(std::string_view text);
std::vector<std::size_t> graphemeBoundaries(std::u16string_view text);

// The number of characters.
std::size_t characterCount(std::string_view text);
// "<12c>": how a log line shows the user's words (speech, captions, labels), by length only.
std::string lengthTag(std::string_view text);
std::string lengthTagOrNil(const std::optional<std::string>& text);  // "nil" when absent

// The first `count` characters, and whether any were left over.
struct Prefix {
    std::string text;
    bool truncated = false;
};
Prefix characterPrefix(std::string_view text, std::size_t count);

}  // namespace nuvrel::text
