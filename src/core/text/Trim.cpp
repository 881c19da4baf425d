#include "core/text/Trim.h"

#include "core/text/Characters.h"
#include "core/text/Utf8.h"

namespace nuvrel::text {
namespace {

template <class Pred>
std::string_view trimmedWhere(std::string_view text, Pred strip) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!strip(nextCodePoint(text, next))) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end;
        if (!strip(codePointBefore(text, end, &start))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace

std::string_view trimmed(std::string_view text) {
    return trimmedWhere(text, isWhitespace);
}

std::string_view trimmedSpaces(std::string_view text) {
    return trimmedWhere(text, [](char32_t c) { return isWhitespace(c) && !isLineBreak(c); });
}

std::string_view trimmedPunctuation(std::string_view text) {
    return trimmedWhere(text, isPunctuation);
}

}  // namespace nuvrel::text
