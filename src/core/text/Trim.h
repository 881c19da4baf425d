#pragma once
// Trimming both ends of UTF-8 text. The results are views into the argument. Ill-formed bytes
// are never trimmed away.

#include <string_view>

namespace nuvrel::text {

// Without leading and trailing white space and line breaks (Unicode White_Space).
std::string_view trimmed(std::string_view text);
// Without leading and trailing white space that is not a line break (spaces, tabs ...).
std::string_view trimmedSpaces(std::string_view text);
// Without leading and trailing punctuation (general category P).
std::string_view trimmedPunctuation(std::string_view text);

}  // namespace nuvrel::text
