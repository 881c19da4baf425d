#include "reasoning/ReplyText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace nuvrel::replytext {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the well-formed sequence at `i` (Unicode table 3-7), or 0 with `bad` set to the
// length of the maximal subpart that has to be replaced.
std::size_t wellFormedLength(std::string_view s, std::size_t i, std::size_t& bad) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return 1;
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
    } else if (b == 0xE0) {
        need = 2, lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
        need = 2;
    } else if (b == 0xED) {
        need = 2, hi = 0x9F;  // no surrogates
    } else if (b == 0xF0) {
        need = 3, lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
        need = 3;
    } else if (b == 0xF4) {
        need = 3, hi = 0x8F;  // nothing above U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) {
            bad = k;
            return 0;
        }
        const auto c = static_cast<unsigned char>(s[i + k]);
        if (c < lo || c > hi) {
            bad = k;
            return 0;
        }
        lo = 0x80, hi = 0xBF;
    }
    return need + 1;
}

char32_t decode(std::string_view s, std::size_t i, std::size_t len) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (len == 1) return b;
    char32_t c = b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return c;
}

void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isASCII(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string repairedUTF8(std::string_view text) {
    std::string out;
    std::size_t copied = 0;  // text[copied, i) is well-formed and not yet copied
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t bad = 0;
        const std::size_t len = wellFormedLength(text, i, bad);
        if (len > 0) {
            i += len;
            continue;
        }
        if (out.empty()) out.reserve(text.size() + 8);
        out.append(text.substr(copied, i - copied));
        appendUTF8(out, kReplacement);
        i += bad;
        copied = i;
    }
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

char32_t nextCodePoint(std::string_view text, std::size_t& offset) {
    std::size_t bad = 0;
    const std::size_t len = wellFormedLength(text, offset, bad);
    if (len == 0) {
        offset += bad;
        return kReplacement;
    }
    const char32_t c = decode(text, offset, len);
    offset += len;
    return c;
}

char32_t codePointBefore(std::string_view text, std::size_t offset) {
    std::size_t start = offset - 1;
    while (start > 0 && offset - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    std::size_t at = start;
    const char32_t c = nextCodePoint(text, at);
    return at == offset ? c : kReplacement;
}

bool isWhitespace(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isLetterOrNumber(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool isNumber(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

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
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t at = start;
        if (!strip(nextCodePoint(text, at))) break;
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

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = i;
        if (isLineBreak(nextCodePoint(text, i))) {
            pieces.push_back(text.substr(start, at - start));
            start = i;
        }
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::vector<std::size_t> graphemeBoundaries(std::string_view text) {
    std::vector<std::size_t> bounds;
    if (isASCII(text)) {
        // In ASCII every byte is a character of its own, except that CR LF stays together.
        bounds.reserve(text.size() + 1);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i > 0 && text[i - 1] == '\r' && text[i] == '\n') continue;
            bounds.push_back(i);
        }
        bounds.push_back(text.size());
        return bounds;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) it->setText(ut, status);
    if (U_SUCCESS(status)) {
        for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next()) {
            bounds.push_back(static_cast<std::size_t>(p));
        }
    } else {
        // Without ICU's data every code point stands alone; better than losing the text.
        bounds.clear();
        std::size_t i = 0;
        while (i < text.size()) {
            bounds.push_back(i);
            nextCodePoint(text, i);
        }
        bounds.push_back(text.size());
    }
    utext_close(ut);
    return bounds;
}

std::string lowercased(std::string_view text) {
    if (isASCII(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string out;
    u.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace nuvrel::replytext
