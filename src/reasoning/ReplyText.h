#pragma once
// Unicode text helpers for reading model replies: code points, line splitting, trimming and
// user-perceived characters (extended grapheme clusters, via ICU). Every function except
// repairedUTF8 expects well-formed UTF-8, which the reply readers make sure of on entry.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nuvrel::replytext {

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD (one per maximal subpart,
// as Unicode recommends). Well-formed text comes back unchanged.
std::string repairedUTF8(std::string_view text);

// Decodes the code point starting at `offset` and moves `offset` past it.
char32_t nextCodePoint(std::string_view text, std::size_t& offset);
// The code point that ends right before `offset` (which must be a code-point boundary > 0).
char32_t codePointBefore(std::string_view text, std::size_t offset);

// Unicode White_Space (spaces, tabs, line breaks, no-break and ideographic spaces ...).
bool isWhitespace(char32_t c);
// Line separators: LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
bool isLineBreak(char32_t c);
// General category Letter or Number.
bool isLetterOrNumber(char32_t c);
// General category Number (decimal digits, letter numbers, other numbers).
bool isNumber(char32_t c);

// Without leading and trailing white space and line breaks.
std::string_view trimmed(std::string_view text);
// Without leading and trailing white space that is not a line break (spaces, tabs ...).
std::string_view trimmedSpaces(std::string_view text);

// Pieces between line separators ("\r\n" gives an empty piece between the two).
std::vector<std::string_view> splitLines(std::string_view text);

// Byte offsets where user-perceived characters start, followed by text.size().
std::vector<std::size_t> graphemeBoundaries(std::string_view text);

// Full Unicode lower-casing, independent of the user's locale.
std::string lowercased(std::string_view text);

}  // namespace nuvrel::replytext
