#include "voice/TextTrim.h"

#include <cstdint>

namespace nuvrel {

namespace {

bool isWhitespaceOrNewline(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes the code point starting at `i`; `length` gets its byte count. Malformed bytes count
// as one non-space character each, so they are never trimmed away.
char32_t decodeAt(std::string_view s, std::size_t i, std::size_t& length) {
    const auto b0 = static_cast<std::uint8_t>(s[i]);
    length = 1;
    if (b0 < 0x80) return b0;
    std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return 0xFFFD;
    char32_t c = b0 & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<std::uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (b & 0x3F);
    }
    length = n;
    return c;
}

}  // namespace

std::string trimWhitespaceAndNewlines(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length;
        if (!isWhitespaceOrNewline(decodeAt(text, begin, length))) break;
        begin += length;
    }
    // Walk forward remembering where the last non-space character ended.
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        std::size_t length;
        const char32_t c = decodeAt(text, i, length);
        i += length;
        if (!isWhitespaceOrNewline(c)) end = i;
    }
    return std::string(text.substr(begin, end - begin));
}

}  // namespace nuvrel
