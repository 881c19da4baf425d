#include "core/text/Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <memory>

#include "core/text/Utf8.h"

namespace nuvrel::text {
namespace {

struct UTextCloser {
    void operator()(UText* t) const { utext_close(t); }
};
using UTextPtr = std::unique_ptr<UText, UTextCloser>;

UTextPtr openText(std::string_view text, UErrorCode& status) {
    return UTextPtr(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
}
UTextPtr openText(std::u16string_view text, UErrorCode& status) {
    return UTextPtr(
        utext_openUChars(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
}

// Code-point starts: the boundaries to fall back on when ICU's break data cannot be loaded,
// which still never splits a UTF-8 sequence or a surrogate pair.
std::vector<std::size_t> codePointBoundaries(std::string_view text) {
    std::vector<std::size_t> bounds;
    for (std::size_t i = 0; i < text.size(); nextCodePoint(text, i)) bounds.push_back(i);
    bounds.push_back(text.size());
    return bounds;
}
std::vector<std::size_t> codePointBoundaries(std::u16string_view text) {
    std::vector<std::size_t> bounds;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        bounds.push_back(i);
        if (pair) ++i;
    }
    bounds.push_back(text.size());
    return bounds;
}

// Calls `visit` with each boundary after the start (native offsets of the text) until it
// returns false. False when ICU could not segment the text.
template <class Text, class Visit>
bool forEachBoundary(Text text, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    UTextPtr ut = openText(text, status);
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) it->setText(ut.get(), status);
    if (U_FAILURE(status)) return false;
    it->first();
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) {
        if (!visit(static_cast<std::size_t>(p))) break;
    }
    return true;
}

template <class Text>
std::vector<std::size_t> boundariesOf(Text text) {
    std::vector<std::size_t> bounds{0};
    const bool segmented = forEachBoundary(text, [&](std::size_t p) {
        bounds.push_back(p);
        return true;
    });
    return segmented ? bounds : codePointBoundaries(text);
}

}  // namespace

std::vector<std::size_t> graphemeBoundaries(std::string_view text) {
    if (isAscii(text)) {
        // In ASCII every byte is a character of its own, except that CR LF stays together.
        std::vector<std::size_t> bounds;
        bounds.reserve(text.size() + 1);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i > 0 && text[i - 1] == '\r' && text[i] == '\n') continue;
            bounds.push_back(i);
        }
        bounds.push_back(text.size());
        return bounds;
    }
    return boundariesOf(text);
}

std::vector<std::size_t> graphemeBoundaries(std::u16string_view text) {
    return boundariesOf(text);
}

std::string lengthTag(std::string_view text) {
    return "<" + std::to_string(characterCount(text)) + "c>";
}

std::string lengthTagOrNil(const std::optional<std::string>& text) {
    return text ? lengthTag(std::string_view(*text)) : std::string("nil");
}

std::size_t characterCount(std::string_view text) {
    if (isAscii(text)) {
        std::size_t pairs = 0;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i - 1] == '\r' && text[i] == '\n') ++pairs;
        }
        return text.size() - pairs;
    }
    std::size_t count = 0;
    const bool segmented = forEachBoundary(text, [&](std::size_t) {
        ++count;
        return true;
    });
    return segmented ? count : codePointBoundaries(text).size() - 1;
}

Prefix characterPrefix(std::string_view text, std::size_t count) {
    // Every character takes at least one byte: short texts need no segmentation.
    if (text.size() <= count) return {std::string(text), false};
    std::size_t taken = 0;
    std::size_t end = 0;
    bool more = false;
    const auto visit = [&](std::size_t p) {
        if (taken == count) {
            more = true;
            return false;
        }
        ++taken;
        end = p;
        return true;
    };
    if (!forEachBoundary(text, visit)) {
        for (std::size_t p : codePointBoundaries(text)) {
            if (p > 0 && !visit(p)) break;
        }
    }
    if (!more) return {std::string(text), false};
    return {std::string(text.substr(0, end)), true};
}

}  // namespace nuvrel::text
