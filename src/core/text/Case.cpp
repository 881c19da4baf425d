#include "core/text/Case.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "core/text/Utf8.h"

namespace nuvrel::text {
namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// NFC(fold(NFC(text))). Composing first keeps "I" + U+0307 together as the dotted capital I,
// which the Turkic folding needs.
std::string canonicalCaselessForm(std::string_view text, bool turkic) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return lowercased(text);
    icu::UnicodeString s = nfc->normalize(fromUtf8(text), status);
    s.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    s = nfc->normalize(s, status);
    if (U_FAILURE(status)) return lowercased(text);
    std::string out;
    s.toUTF8String(out);
    return out;
}

}  // namespace

std::string uppercased(std::string_view text) {
    std::string out;
    fromUtf8(text).toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

namespace {

std::string foldedForm(std::string_view text) {
    std::string out;
    fromUtf8(text).foldCase().toUTF8String(out);
    return out;
}

bool isTurkicLocale(std::string_view locale) {
    icu::Locale loc =
        locale.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(locale).c_str());
    std::string_view language = loc.getLanguage();
    return language == "tr" || language == "az";
}

}  // namespace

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

std::string lowercased(std::string_view text) {
    std::string out;
    lowercaseInto(text, out);
    return out;
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle, Caseless mode,
                          std::string_view locale) {
    if (needle.empty()) return false;
    if (mode == Caseless::folded) {
        return foldedForm(haystack).find(foldedForm(needle)) != std::string::npos;
    }
    const bool turkic = isTurkicLocale(locale);
    return canonicalCaselessForm(haystack, turkic).find(canonicalCaselessForm(needle, turkic)) !=
           std::string::npos;
}

}  // namespace nuvrel::text
