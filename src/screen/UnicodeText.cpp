#include "screen/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace nuvrel::UnicodeText {

std::string trimmed(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return std::string(text.substr(begin, end - begin));
}

Prefix characterPrefix(std::string_view text, std::size_t count) {
    // Every character takes at least one byte: short texts need no segmentation.
    if (text.size() <= count) return {std::string(text), false};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* utext =
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    if (U_FAILURE(status) || !characters) {
        utext_close(utext);
        return {std::string(text), false};
    }
    characters->setText(utext, status);
    std::int32_t boundary = characters->first();
    std::size_t taken = 0;
    while (taken < count) {
        const std::int32_t next = characters->next();
        if (next == icu::BreakIterator::DONE) break;
        boundary = next;
        ++taken;
    }
    // Over UTF-8 text the boundaries are byte offsets.
    const bool more = characters->next() != icu::BreakIterator::DONE;
    characters.reset();
    utext_close(utext);
    if (!more) return {std::string(text), false};
    return {std::string(text.substr(0, static_cast<std::size_t>(boundary))), true};
}

bool containsCaseInsensitive(std::string_view haystack, std::string_view needle) {
    auto folded = [](std::string_view s) {
        return icu::UnicodeString::fromUTF8(
                   icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())))
            .foldCase();
    };
    return folded(haystack).indexOf(folded(needle)) >= 0;
}

}  // namespace nuvrel::UnicodeText
