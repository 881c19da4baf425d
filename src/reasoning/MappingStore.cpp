#include "reasoning/MappingStore.h"

#include "core/Log.h"
#include "core/text/Graphemes.h"

namespace nuvrel {

MappingStore::MappingStore(std::shared_ptr<SupabaseLogger> logger, const Clock& clock)
    : logger_(std::move(logger)), clock_(clock) {}

std::vector<SupabaseLogger::MappingRow> MappingStore::cachedAllMappings(
    const std::string& appBundleId, const CancelToken& token) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        const auto it = appCache_.find(appBundleId);
        if (it != appCache_.end() && clock_.now() - it->second.fetchedAt < fromSeconds(cacheTTL)) {
            return it->second.rows;
        }
        generation = generation_[appBundleId];
    }
    // A failed read gives an empty list, which is cached like any other answer.
    auto rows = logger_->fetchMappings(appBundleId, std::nullopt, token);
    // An abandoned question's empty answer says nothing about the backend.
    if (token.isCancelled()) return rows;
    std::lock_guard lock(mutex_);
    if (generation_[appBundleId] == generation) {
        appCache_[appBundleId] = CacheEntry{rows, clock_.now()};
    }
    return rows;
}

void MappingStore::invalidate(const std::string& appBundleId) {
    std::lock_guard lock(mutex_);
    appCache_.erase(appBundleId);
    ++generation_[appBundleId];
}

std::optional<std::vector<LearnedMapping>> MappingStore::lookupMapping(
    const std::string& appBundleId, const std::string& query, const CancelToken& token) {
    const std::string pattern = normalizeQuery(query);
    if (pattern.empty()) return std::nullopt;
    std::vector<LearnedMapping> kept;
    const std::int64_t minimumGoodVotes = logger_->mappingMinimumGoodVotes();
    for (const auto& row : cachedAllMappings(appBundleId, token)) {
        if (row.queryPattern != pattern) continue;
        if (const auto score = admissionScore(row.goodCount, row.badCount, minimumGoodVotes)) {
            kept.push_back({row.elementLabel, row.elementRole, *score});
        }
    }
    if (kept.empty()) return std::nullopt;
    return kept;
}

void MappingStore::saveMapping(const std::string& appBundleId, const std::string& query,
                               const std::string& elementLabel,
                               const std::optional<std::string>& elementRole) {
    save(appBundleId, query, elementLabel, elementRole);
}

bool MappingStore::save(const std::string& appBundleId, const std::string& query,
                        const std::string& elementLabel,
                        const std::optional<std::string>& elementRole) {
    const std::string pattern = normalizeQuery(query);
    if (pattern.empty()) return false;
    std::optional<std::string_view> role;
    if (elementRole) role = *elementRole;
    if (!isValidLabel(elementLabel, role)) {
        nvLog("[Nuvrel][I] MappingStore: rejecting low-quality label %s (role=%s)",
              text::lengthTag(elementLabel).c_str(), elementRole ? elementRole->c_str() : "nil");
        return false;
    }
    invalidate(appBundleId);
    logger_->upsertMapping(appBundleId, pattern, elementLabel, elementRole);
    return true;
}

void MappingStore::downvoteMapping(const std::string& appBundleId, const std::string& query,
                                   const std::string& elementLabel) {
    downvote(appBundleId, query, elementLabel);
}

bool MappingStore::downvote(const std::string& appBundleId, const std::string& query,
                            const std::string& elementLabel) {
    const std::string pattern = normalizeQuery(query);
    if (pattern.empty()) return false;
    invalidate(appBundleId);
    // The logger counts the rejection on a task of its own; nothing here waits for it.
    logger_->incrementBadCount(appBundleId, pattern, elementLabel);
    return true;
}

MappingFeedback MappingStore::applyFeedback(const std::string& feedback, const FeedbackSubject& s) {
    if (!s.tier || !s.appBundleId || !s.query || !s.elementLabel) return MappingFeedback::none;
    if (feedback == "good" && *s.tier > 1) {
        return save(*s.appBundleId, *s.query, *s.elementLabel, s.elementRole)
                   ? MappingFeedback::saved
                   : MappingFeedback::none;
    }
    if (feedback == "bad" && *s.tier == 0) {
        return downvote(*s.appBundleId, *s.query, *s.elementLabel) ? MappingFeedback::downvoted
                                                                   : MappingFeedback::none;
    }
    return MappingFeedback::none;
}

}  // namespace nuvrel
