#pragma once
// Splitting UTF-8 text into lines and lower-cased words, and joining words again.

#include <string>
#include <string_view>
#include <vector>

namespace nuvrel::text {

// Pieces between line separators ("\r\n" gives an empty piece between the two).
std::vector<std::string_view> splitLines(std::string_view text);

// Lower-cased words: the text split at every character that is not a word character (Unicode
// letters, marks and numbers), without empty pieces. Duplicates are kept.
std::vector<std::string> words(std::string_view text);
// The same words as views into `lowerBuffer`, which receives the lower-cased text; both
// containers are reused so that a pass over many labels allocates next to nothing.
void words(std::string_view text, std::string& lowerBuffer, std::vector<std::string_view>& out);

// Words joined with single spaces.
std::string joinWords(const std::vector<std::string>& words);
void joinWords(const std::vector<std::string_view>& words, std::string& out);

}  // namespace nuvrel::text
