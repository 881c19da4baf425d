#include "backend/TextPrefix.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

namespace nuvrel {

std::string prefixCharacters(std::string_view utf8, std::size_t count) {
    if (utf8.size() <= count) return std::string(utf8);  // never more characters than bytes
    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    std::unique_ptr<UText, UText* (*)(UText*)> textOwner(text, utext_close);
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> breaksOwner(breaks, ubrk_close);
    if (U_FAILURE(status)) return std::string(utf8.substr(0, count));
    ubrk_setUText(breaks, text, &status);
    if (U_FAILURE(status)) return std::string(utf8.substr(0, count));
    int32_t end = ubrk_first(breaks);
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t next = ubrk_next(breaks);
        if (next == UBRK_DONE) return std::string(utf8);
        end = next;
    }
    // Offsets of a UTF-8 UText are byte offsets into the original text.
    return std::string(utf8.substr(0, static_cast<std::size_t>(end)));
}

}  // namespace nuvrel
