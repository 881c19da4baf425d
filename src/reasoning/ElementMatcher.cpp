#include "reasoning/ElementMatcher.h"

#include <algorithm>
#include <array>

#include "core/text/Words.h"

namespace nuvrel {
namespace {

constexpr std::array<std::string_view, 22> kFillerWords = {
    "the", "a",  "an",   "find", "where", "is", "show", "me",     "go",  "to", "on",
    "in",  "at", "that", "this", "can",   "i",  "you",  "please", "how", "do", "what"};

constexpr std::array<RoleKind, 5> kClickableRoles = {RoleKind::button, RoleKind::link,
                                                     RoleKind::menuItem, RoleKind::menuButton,
                                                     RoleKind::popUpButton};

bool isMenuRole(RoleKind role) {
    return role == RoleKind::menuBarItem || role == RoleKind::menu;
}

bool isClickableRole(RoleKind role) {
    return std::find(kClickableRoles.begin(), kClickableRoles.end(), role) != kClickableRoles.end();
}

struct RoleWords {
    std::array<RoleKind, 2> roles;
    std::array<std::string_view, 4> words;
};

// Empty words and `none` roles are unused slots.
constexpr std::array<RoleWords, 8> kRoleWords = {{
    {{RoleKind::button, RoleKind::none}, {"button", "btn", "", ""}},
    {{RoleKind::textField, RoleKind::textArea}, {"field", "input", "text", "box"}},
    {{RoleKind::checkBox, RoleKind::none}, {"checkbox", "check", "", ""}},
    {{RoleKind::radioButton, RoleKind::none}, {"radio", "", "", ""}},
    {{RoleKind::popUpButton, RoleKind::menuButton}, {"dropdown", "menu", "select", ""}},
    {{RoleKind::slider, RoleKind::none}, {"slider", "", "", ""}},
    {{RoleKind::link, RoleKind::none}, {"link", "", "", ""}},
    {{RoleKind::tab, RoleKind::tabGroup}, {"tab", "", "", ""}},
}};

// Sorted, without duplicates.
template <class Word>
void makeDistinct(std::vector<Word>& words) {
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
}

// Both sorted and without duplicates.
template <class A, class B>
std::size_t intersectionSize(const std::vector<A>& a, const std::vector<B>& b) {
    std::size_t n = 0;
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j) {
            ++i;
        } else if (*j < *i) {
            ++j;
        } else {
            ++n;
            ++i;
            ++j;
        }
    }
    return n;
}

double overlap(std::size_t common, std::size_t a, std::size_t b) {
    return static_cast<double>(common) / static_cast<double>(std::max(a, b));
}

}  // namespace

bool ElementMatcher::isFillerWord(std::string_view word) {
    return std::find(kFillerWords.begin(), kFillerWords.end(), word) != kFillerWords.end();
}

std::vector<std::string> ElementMatcher::normalize(std::string_view text) {
    std::vector<std::string> words = text::words(text);
    std::erase_if(words, [](const std::string& w) { return isFillerWord(w); });
    return words;
}

bool ElementMatcher::roleWord(RoleKind role, std::string_view word) {
    if (role == RoleKind::none || word.empty()) return false;
    for (const auto& row : kRoleWords) {
        if (std::find(row.roles.begin(), row.roles.end(), role) == row.roles.end()) continue;
        if (std::find(row.words.begin(), row.words.end(), word) != row.words.end()) return true;
    }
    return false;
}

std::string ElementMatcher::captionForElement(const AXElementInfo& element) {
    const std::string quoted = "'" + element.label + "'";
    switch (element.role.kind()) {
        case RoleKind::button:
            return "Click " + quoted;
        case RoleKind::textField:
        case RoleKind::textArea:
            return "Type in " + quoted;
        case RoleKind::checkBox:
            return "Toggle " + quoted;
        case RoleKind::link:
            return "Click " + quoted + " link";
        case RoleKind::menuItem:
            return "Select " + quoted;
        case RoleKind::tab:
            return "Switch to " + quoted + " tab";
        case RoleKind::popUpButton:
        case RoleKind::menuButton:
            return "Open " + quoted + " menu";
        default:
            return quoted;
    }
}

std::optional<MatchResult> ElementMatcher::bestMatch(std::string_view query,
                                                     const std::vector<AXElementInfo>& elements) {
    const std::vector<std::string> normalized = normalize(query);
    const std::vector<std::string> raw = text::words(query);
    if (normalized.empty() && raw.empty()) return std::nullopt;

    const std::string queryText = text::joinWords(normalized);
    const std::vector<std::string>& hintWords = normalized.empty() ? raw : normalized;
    std::vector<std::string> normalizedSet = normalized;
    makeDistinct(normalizedSet);
    std::vector<std::string> rawSet = raw;
    makeDistinct(rawSet);

    // The roles any hint word names, decided once per query rather than once per element.
    std::vector<RoleKind> namedRoles;
    for (const auto& row : kRoleWords) {
        const bool named =
            std::any_of(hintWords.begin(), hintWords.end(), [&](const std::string& w) {
                return std::find(row.words.begin(), row.words.end(), w) != row.words.end();
            });
        if (!named) continue;
        for (RoleKind role : row.roles) {
            if (role != RoleKind::none) namedRoles.push_back(role);
        }
    }

    // Reused for every label: this pass runs once per streamed caption delta.
    std::string lowerLabel;
    std::vector<std::string_view> labelSet;
    std::string labelText;

    const AXElementInfo* best = nullptr;
    double bestScore = 0;
    for (const auto& element : elements) {
        const RoleKind role = element.role.kind();
        text::words(element.label, lowerLabel, labelSet);
        if (labelSet.empty()) continue;
        text::joinWords(labelSet, labelText);
        makeDistinct(labelSet);

        double score = 0;
        bool decided = false;
        if (!normalized.empty()) {
            if (labelText.find(queryText) != std::string::npos ||
                queryText.find(labelText) != std::string::npos) {
                score = 1.0;
                decided = true;
            } else {
                score = overlap(intersectionSize(normalizedSet, labelSet), normalizedSet.size(),
                                labelSet.size());
                decided = score >= 0.7;
            }
        }
        if (!decided) {
            const std::size_t common = intersectionSize(rawSet, labelSet);
            if (common > 0) {
                const double p = overlap(common, rawSet.size(), labelSet.size());
                const double weight = isMenuRole(role) ? 0.5 : isClickableRole(role) ? 0.9 : 0.7;
                score = std::max(score, p * weight);
            }
        }
        if (std::find(namedRoles.begin(), namedRoles.end(), role) != namedRoles.end()) {
            score += 0.15;
        }
        if (isMenuRole(role)) score *= 0.5;
        score = std::min(score, 1.0);

        // On a tie an enabled element wins over a disabled one: pointing at a greyed-out
        // twin of the control the person can use sends them nowhere.
        const bool enabledTwin =
            best != nullptr && score == bestScore && element.isEnabled && !best->isEnabled;
        if ((best == nullptr && score > 0) || (best != nullptr && score > bestScore) ||
            enabledTwin) {
            best = &element;
            bestScore = score;
        }
    }
    if (best == nullptr || bestScore < 0.7) return std::nullopt;
    return MatchResult{*best, bestScore, captionForElement(*best)};
}

}  // namespace nuvrel
