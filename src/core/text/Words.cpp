#include "core/text/Words.h"

#include "core/text/Case.h"
#include "core/text/Characters.h"
#include "core/text/Utf8.h"

namespace nuvrel::text {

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

void words(std::string_view text, std::string& lowerBuffer, std::vector<std::string_view>& out) {
    lowercaseInto(text, lowerBuffer);
    const std::string_view lower = lowerBuffer;
    out.clear();
    std::size_t offset = 0;
    std::size_t wordStart = 0;
    bool inWord = false;
    while (offset < lower.size()) {
        const std::size_t start = offset;
        const bool wordCharacter = isWordCharacter(nextCodePoint(lower, offset));
        if (wordCharacter && !inWord) {
            wordStart = start;
            inWord = true;
        } else if (!wordCharacter && inWord) {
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

}  // namespace nuvrel::text
