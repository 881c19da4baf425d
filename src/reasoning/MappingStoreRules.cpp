// The quality rules of learned mappings: query patterns, label admission and vote admission.
#include <algorithm>
#include <array>

#include "core/text/Case.h"
#include "core/text/Characters.h"
#include "core/text/Graphemes.h"
#include "core/text/Trim.h"
#include "core/text/Words.h"
#include "reasoning/MappingStore.h"

namespace nuvrel {
namespace {

constexpr std::array<std::string_view, 26> kStopWords = {
    "the",   "a",   "an",  "click", "find",   "where", "is", "show", "me",
    "press", "tap", "hit", "go",    "to",     "on",    "in", "at",   "that",
    "this",  "can", "i",   "you",   "please", "how",   "do", "what"};

// Labels that are really role names and never identify an element.
constexpr std::array<std::string_view, 20> kRoleDenylist = {
    "button",    "group",    "image",   "text",     "cell",        "row",          "column",
    "scrollbar", "splitter", "unknown", "axbutton", "axgroup",     "axstatictext", "aximage",
    "axunknown", "axcell",   "axrow",   "axcolumn", "axscrollbar", "axsplitter"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view word) {
    return std::find(table.begin(), table.end(), word) != table.end();
}

}  // namespace

std::string MappingStore::normalizeQuery(std::string_view query) {
    std::vector<std::string> words = text::words(query);
    std::erase_if(words, [](const std::string& w) { return contains(kStopWords, w); });
    std::sort(words.begin(), words.end());
    return text::joinWords(words);
}

bool MappingStore::isValidLabel(std::string_view label, std::optional<std::string_view> role) {
    const std::string_view trimmed = text::trimmed(label);
    if (text::characterCount(trimmed) < 3) return false;
    const std::string lower = text::lowercased(trimmed);
    if (contains(kRoleDenylist, lower)) return false;
    if (text::isAllNumbers(trimmed)) return false;
    if (role && lower == text::lowercased(*role)) return false;
    return true;
}

std::optional<double> MappingStore::admissionScore(std::int64_t goodCount, std::int64_t badCount,
                                                   std::int64_t minimumGoodVotes) {
    const std::int64_t total = goodCount + badCount;
    if (goodCount < minimumGoodVotes || goodCount <= 0 || total <= 0) return std::nullopt;
    const double ratio = static_cast<double>(goodCount) / static_cast<double>(total);
    if (ratio < 0.6) return std::nullopt;
    return ratio;
}

}  // namespace nuvrel
