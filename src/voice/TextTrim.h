#pragma once
// Trimming white space and line breaks (ASCII and Unicode) from both ends of UTF-8 text.

#include <string>
#include <string_view>

namespace nuvrel {

std::string trimWhitespaceAndNewlines(std::string_view text);

}  // namespace nuvrel
