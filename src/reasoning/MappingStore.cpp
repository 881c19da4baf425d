#include "reasoning/MappingStore.h"

#include "core/Log.h"
#include "core/text/Graphemes.h"

namespace nuvrel {

MappingStore::MappingStore(std::shared_ptr<SupabaseLogger> logger, const Clock& clock)
    : logger_(std::move(logger)), clock_(clock) {}

std::vector<SupabaseLogger::MappingRow> MappingStore::cachedAllMappings(const std::string& appId,
                                                                        const CancelToken& token) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        const auto it = appCache_.find(appId);
        if (it != appCache_.end() && clock_.now() - it->second.fetchedAt < fromSeconds(cacheTTL)) {
            return it->second.rows;
        }
        generation = generation_[appId];
    }
    // A failed read gives an empty list, which is cached like any other answer.
    auto rows = logger_->fetchMappings(appId, std::nullopt, token);
    // An abandoned question's empty answer says nothing about the backend.
    if (token.isCancelled()) return rows;
    std::lock_guard lock(mutex_);
    if (generation_[appId] == generation) {
        appCache_[appId] = CacheEntry{rows, clock_.now()};
    }
    return rows;
}

void MappingStore::invalidate(const std::string& appId) {
    std::lock_guard lock(mutex_);
    appCache_.erase(appId);
    ++generation_[appId];
}

std::optional<std::vector<LearnedMapping>> MappingStore::lookupMapping(const std::string& appId,
                                                                       const std::string& query,
                                                                       const CancelToken& token) {
    const std::string pattern = normalizeQuery(query);
    if (pattern.empty()) return std::nullopt;
    std::vector<LearnedMapping> kept;
    const std::int64_t minimumGoodVotes = logger_->mappingMinimumGoodVotes();
    for (const auto& row : cachedAllMappings(appId, token)) {
        if (row.queryPattern != pattern) continue;
        if (const auto score = admissionScore(row.goodCount, row.badCount, minimumGoodVotes)) {
            kept.push_back({row.elementLabel, row.elementRole, *score});
        }
    }
    if (kept.empty()) return std::nullopt;
    return kept;
}

void MappingStore::saveMapping(const std::string& appId, const std::string& query,
                               const std::string& elementLabel,
                               const std::optional<std::string>& elementRole) {
    save(appId, query, elementLabel, elementRole);
}

bool MappingStore::save(const std::string& appId, const std::string& query,
                        const std::string& elementLabel,
                        const std::optional<std::string>& elementRole) {
    const std::string pattern = normalizeQuery(query);
    if (pattern.empty()) return false;
    std::optional<std::string_view> role;
    if (elementRole) role = *elementRole;
    if (!isValidLabel(elementLabel, role)) {
        nvLogAboutUser(LogLevel::info, LogCategory::reasoning,
                       "MappingStore: rejecting low-quality label %s (role=%s)",
                       text::lengthTag(elementLabel).c_str(),
                       elementRole ? elementRole->c_str() : "nil");
        return false;
    }
    invalidate(appId);
    logger_->upsertMapping(appId, pattern, elementLabel, elementRole);
    return true;
}

void MappingStore::downvoteMapping(const std::string& appId, const std::string& query,
                                   const std::string& elementLabel) {
    downvote(appId, query, elementLabel);
}

bool MappingStore::downvote(const std::string& appId, const std::string& query,
                            const std::string& elementLabel) {
    const std::string pattern = normalizeQuery(query);
    if (pattern.empty()) return false;
    invalidate(appId);
    // The logger counts the rejection on a task of its own; nothing here waits for it.
    logger_->incrementBadCount(appId, pattern, elementLabel);
    return true;
}

MappingFeedback MappingStore::applyFeedback(const std::string& feedback, const FeedbackSubject& s) {
    if (!s.tier || !s.appId || !s.query || !s.elementLabel) return MappingFeedback::none;
    if (feedback == "good" && *s.tier > 1) {
        return save(*s.appId, *s.query, *s.elementLabel, s.elementRole) ? MappingFeedback::saved
                                                                        : MappingFeedback::none;
    }
    if (feedback == "bad" && *s.tier == 0) {
        return downvote(*s.appId, *s.query, *s.elementLabel) ? MappingFeedback::downvoted
                                                             : MappingFeedback::none;
    }
    return MappingFeedback::none;
}

}  // namespace nuvrel
