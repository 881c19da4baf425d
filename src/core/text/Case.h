#pragma once
// Lower-casing and case-insensitive containment of UTF-8 text (ICU; ASCII takes a fast path
// because the matcher lower-cases every element label on each streamed caption delta).

#include <string>
#include <string_view>

namespace nuvrel::text {

// Full Unicode lower-casing, independent of the user's locale.
std::string lowercased(std::string_view text);
// The same into `out`, whose buffer is reused so that a pass over many labels rarely
// allocates.
void lowercaseInto(std::string_view text, std::string& out);
// Full Unicode upper-casing, independent of the user's locale.
std::string uppercased(std::string_view text);

// How containsIgnoringCase compares the two texts.
enum class Caseless {
    // Full Unicode case folding of the code points as written (the screen reader's test for
    // an address field's description).
    folded,
    // Both sides canonically composed around the folding, so that precomposed and combining
    // spellings agree, with the Turkic dotted/dotless i rules where the locale asks for them
    // (snapping to a quoted label).
    canonicalInLocale,
};

// Whether `haystack` contains `needle` ignoring case; an empty needle is never contained.
// `locale` (an ICU/POSIX name such as "tr_TR"; empty = the user's locale from the environment)
// only matters for Caseless::canonicalInLocale.
bool containsIgnoringCase(std::string_view haystack, std::string_view needle, Caseless mode,
                          std::string_view locale = {});

}  // namespace nuvrel::text
