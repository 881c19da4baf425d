#pragma once
// Character classes by Unicode property, for code points decoded with nextCodePoint. U+FFFD,
// which stands for ill-formed bytes, belongs to none of them.

#include <string_view>

namespace nuvrel::text {

// Unicode White_Space: spaces, tabs, line breaks, no-break and ideographic spaces ...
bool isWhitespace(char32_t c);
// Line separators: LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
bool isLineBreak(char32_t c);
// General category Letter or Number (reply parsing: what may stand next to a number).
bool isLetterOrNumber(char32_t c);
namespace detail {
bool isNonAsciiWordCharacter(char32_t c);
}
// General category Letter, Mark or Number: what words are made of, so that a combining accent
// stays in its word. Inline for ASCII because word splitting tests every character of every
// label on each caption delta.
inline bool isWordCharacter(char32_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    return detail::isNonAsciiWordCharacter(c);
}
// General category Number (decimal digits, letter numbers, other numbers).
bool isNumber(char32_t c);
// General category Punctuation.
bool isPunctuation(char32_t c);

// True when the text is non-empty and every character is a number.
bool isAllNumbers(std::string_view text);

}  // namespace nuvrel::text
