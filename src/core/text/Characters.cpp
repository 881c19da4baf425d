#include "core/text/Characters.h"

#include <unicode/uchar.h>

#include "core/text/Utf8.h"

namespace nuvrel::text {
namespace {

std::uint32_t categoryMask(char32_t c) {
    return U_GET_GC_MASK(static_cast<UChar32>(c));
}

}  // namespace

bool isWhitespace(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isLetterOrNumber(char32_t c) {
    return (categoryMask(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool detail::isNonAsciiWordCharacter(char32_t c) {
    return (categoryMask(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isNumber(char32_t c) {
    return (categoryMask(c) & U_GC_N_MASK) != 0;
}

bool isPunctuation(char32_t c) {
    return (categoryMask(c) & U_GC_P_MASK) != 0;
}

bool isAllNumbers(std::string_view text) {
    if (text.empty()) return false;
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (!isNumber(nextCodePoint(text, offset))) return false;
    }
    return true;
}

}  // namespace nuvrel::text
