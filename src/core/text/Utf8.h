#pragma once
// UTF-8 checking, repair, decoding and conversion to and from UTF-16. Ill-formed input is read
// the way Unicode recommends: each maximal subpart of a broken sequence stands for one U+FFFD,
// so a stray byte never swallows the well-formed text after it.

#include <cstddef>
#include <string>
#include <string_view>

namespace nuvrel::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// True when every byte is below 0x80.
bool isAscii(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD (one per maximal subpart).
// Well-formed text comes back unchanged.
std::string repairedUtf8(std::string_view text);

namespace detail {
char32_t nextMultiByteCodePoint(std::string_view text, std::size_t& offset);
}

// Decodes the code point starting at `offset` (< text.size()) and moves `offset` past it; an
// ill-formed sequence gives U+FFFD and `offset` moves past its maximal subpart. Inline for
// ASCII because word splitting runs it over every label on each caption delta.
inline char32_t nextCodePoint(std::string_view text, std::size_t& offset) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80) {
        ++offset;
        return byte;
    }
    return detail::nextMultiByteCodePoint(text, offset);
}

// The code point that ends right before `offset` (> 0), or U+FFFD when the bytes there are not
// the end of a well-formed sequence. `start` (if given) receives where it begins.
char32_t codePointBefore(std::string_view text, std::size_t offset, std::size_t* start = nullptr);

// Appends the UTF-8 form of `c` (a Unicode scalar value).
void appendUtf8(std::string& out, char32_t c);

// UTF-16 and back; ill-formed UTF-8 and unpaired surrogates become U+FFFD.
std::u16string toUtf16(std::string_view text);
std::string toUtf8(std::u16string_view text);
// The code points of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::u32string codePoints(std::u16string_view text);

}  // namespace nuvrel::text
