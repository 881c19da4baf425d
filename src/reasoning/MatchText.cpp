#include "reasoning/MatchText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace nuvrel::matchtext {
namespace {

bool isAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Decodes one code point; ill-formed bytes come back negative and are stepped over.
UChar32 next(std::string_view text, std::size_t& offset) {
    UChar32 c;
    auto i = static_cast<int32_t>(offset);
    U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
    offset = static_cast<std::size_t>(i);
    return c;
}

UChar32 previous(std::string_view text, std::size_t& end) {
    UChar32 c;
    auto i = static_cast<int32_t>(end);
    U8_PREV(text.data(), 0, i, c);
    end = static_cast<std::size_t>(i);
    return c;
}

bool isAlphanumeric(UChar32 c) {
    if (c < 0) return false;
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isWhitespace(UChar32 c) {
    return c >= 0 && u_isUWhiteSpace(c);
}
bool isPunctuation(UChar32 c) {
    return c >= 0 && (U_GET_GC_MASK(c) & U_GC_P_MASK) != 0;
}

template <class Pred>
std::string_view trimWhere(std::string_view text, Pred pred) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t after = start;
        if (!pred(next(text, after))) break;
        start = after;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t before = end;
        if (!pred(previous(text, before))) break;
        end = before;
    }
    return text.substr(start, end - start);
}

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

void lowercaseInto(std::string_view text, std::string& out) {
    if (isAscii(text)) {
        out.assign(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return;
    }
    out.clear();
    fromUtf8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
}

// Caseless form: NFC(fold(NFC(text))), with the Turkic dotted/dotless i rules where the locale
// asks for them. Composing first keeps "I" + U+0307 together as the dotted capital I, which
// the Turkic folding needs.
std::string caselessForm(std::string_view text, bool turkic) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return lowercased(text);
    icu::UnicodeString s = nfc->normalize(fromUtf8(text), status);
    s.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    s = nfc->normalize(s, status);
    if (U_FAILURE(status)) return lowercased(text);
    return toUtf8(s);
}

bool isTurkicLocale(std::string_view locale) {
    icu::Locale loc =
        locale.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(locale).c_str());
    std::string_view language = loc.getLanguage();
    return language == "tr" || language == "az";
}

}  // namespace

std::string lowercased(std::string_view text) {
    std::string out;
    lowercaseInto(text, out);
    return out;
}

void words(std::string_view text, std::string& lowerBuffer, std::vector<std::string_view>& out) {
    lowercaseInto(text, lowerBuffer);
    const std::string_view lower = lowerBuffer;
    out.clear();
    std::size_t offset = 0;
    std::size_t wordStart = 0;
    bool inWord = false;
    while (offset < lower.size()) {
        const std::size_t start = offset;
        const bool alnum = isAlphanumeric(next(lower, offset));
        if (alnum && !inWord) {
            wordStart = start;
            inWord = true;
        } else if (!alnum && inWord) {
            out.push_back(lower.substr(wordStart, start - wordStart));
            inWord = false;
        }
    }
    if (inWord) out.push_back(lower.substr(wordStart));
}

std::vector<std::string> words(std::string_view text) {
    std::string buffer;
    std::vector<std::string_view> views;
    words(text, buffer, views);
    return {views.begin(), views.end()};
}

std::string_view trimWhitespace(std::string_view text) {
    return trimWhere(text, isWhitespace);
}

std::string_view trimPunctuation(std::string_view text) {
    return trimWhere(text, isPunctuation);
}

std::size_t characterCount(std::string_view text) {
    if (isAscii(text) && text.find('\r') == std::string_view::npos) return text.size();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return text.size();
    const icu::UnicodeString s = fromUtf8(text);
    it->setText(s);
    std::size_t count = 0;
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) ++count;
    return count;
}

bool isAllNumbers(std::string_view text) {
    if (text.empty()) return false;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const UChar32 c = next(text, offset);
        if (c < 0 || (U_GET_GC_MASK(c) & U_GC_N_MASK) == 0) return false;
    }
    return true;
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle,
                          std::string_view locale) {
    if (needle.empty()) return false;
    const bool turkic = isTurkicLocale(locale);
    return caselessForm(haystack, turkic).find(caselessForm(needle, turkic)) != std::string::npos;
}

std::string joinWords(const std::vector<std::string>& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ' ';
        out += words[i];
    }
    return out;
}

void joinWords(const std::vector<std::string_view>& words, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ' ';
        out += words[i];
    }
}

}  // namespace nuvrel::matchtext
