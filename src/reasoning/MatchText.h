#pragma once
// Unicode text primitives of matching, snapping, greetings and learned mappings: lower-casing,
// word splitting at non-alphanumerics, trimming, character counts and the locale-aware
// case-insensitive containment. ICU does the Unicode work; ASCII takes a fast path because
// these run over every element label once per streamed caption delta.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nuvrel::matchtext {

// Full Unicode lower-casing, independent of the user's locale.
std::string lowercased(std::string_view text);

// Lower-cased words: the text split at every character that is not alphanumeric (Unicode
// letters, marks and numbers), without empty pieces. Duplicates are kept.
std::vector<std::string> words(std::string_view text);
// The same words as views into `lowerBuffer`, which receives the lower-cased text; both
// containers are reused so that a pass over many labels allocates next to nothing.
void words(std::string_view text, std::string& lowerBuffer, std::vector<std::string_view>& out);

// Without leading and trailing white space and line breaks (Unicode White_Space).
std::string_view trimWhitespace(std::string_view text);
// Without leading and trailing punctuation (Unicode general category P).
std::string_view trimPunctuation(std::string_view text);

// User-perceived characters (extended grapheme clusters).
std::size_t characterCount(std::string_view text);

// True when the text is non-empty and every character is a number (general category N).
bool isAllNumbers(std::string_view text);

// Whether `haystack` contains `needle` ignoring case, with the case rules of the locale (an
// ICU/POSIX name such as "tr_TR"; empty = the user's locale from the environment). Both sides
// are compared canonically composed, so precomposed and combining spellings agree.
bool containsIgnoringCase(std::string_view haystack, std::string_view needle,
                          std::string_view locale = {});

// Words joined with single spaces.
std::string joinWords(const std::vector<std::string>& words);
void joinWords(const std::vector<std::string_view>& words, std::string& out);

}  // namespace nuvrel::matchtext
