#pragma once
// Learned mappings: which element answered which question in which application, confirmed by
// users and shared through the backend's mappings table. The store decides quality (query
// patterns, the vote rule, the label filter) and keeps each application's rows for 600 s.
//
// Lookups run on the question task, saves and downvotes on the main thread; every access to
// the cache is serialized by one mutex, which is never held across a backend call.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/SupabaseLogger.h"
#include "core/runtime/CancelToken.h"
#include "core/runtime/Clock.h"

namespace nuvrel {

// What a lookup returns: a stored element with its approval ratio (0.6 to 1).
struct LearnedMapping {
    std::string elementLabel;
    std::optional<std::string> elementRole;
    double score = 0;
    bool operator==(const LearnedMapping&) const = default;
};

// The answer that explicit feedback is about.
struct FeedbackSubject {
    std::optional<std::int64_t> tier;
    std::optional<std::string> appId;
    std::optional<std::string> query;
    std::optional<std::string> elementLabel;
    std::optional<std::string> elementRole;
};

// What explicit feedback did to the learned mappings.
enum class MappingFeedback { none, saved, downvoted };

class MappingStore {
  public:
    static constexpr double cacheTTL = 600;  // seconds an application's rows are reused

    // `logger` does every read and write; `clock` times the cache and must outlive the store.
    MappingStore(std::shared_ptr<SupabaseLogger> logger, const Clock& clock);

    // The admitted mappings stored for this application and question, in the backend's order;
    // absent (never empty) when there are none. At most one backend read per application per
    // 600 s. Never throws.
    std::optional<std::vector<LearnedMapping>> lookupMapping(const std::string& appId,
                                                             const std::string& query,
                                                             const CancelToken& token = {});
    // Counts one confirmation of the element for this question (fire-and-forget). Labels that
    // cannot identify an element are logged and dropped.
    void saveMapping(const std::string& appId, const std::string& query,
                     const std::string& elementLabel,
                     const std::optional<std::string>& elementRole);
    // Counts one rejection of the stored element for this question (fire-and-forget).
    void downvoteMapping(const std::string& appId, const std::string& query,
                         const std::string& elementLabel);
    // The feedback buttons' rule: "good" on an answer of the vision model (tier above 1) saves
    // its element, "bad" on an answer from a learned mapping (tier 0) downvotes it; anything
    // else, or an answer without application, question or element, changes nothing.
    MappingFeedback applyFeedback(const std::string& feedback, const FeedbackSubject& subject);

    // The stored pattern of a question: its lower-cased words without stop words, sorted and
    // joined with single spaces ("where is the Save button?" -> "button save").
    static std::string normalizeQuery(std::string_view query);
    // Whether a label can identify an element: at least 3 characters, not a role name, not
    // only digits, not the element's own role.
    static bool isValidLabel(std::string_view label, std::optional<std::string_view> role);
    // The approval ratio of a stored mapping when it is admitted (at least `minimumGoodVotes`
    // good votes, 3 on the shared table, and at least 60 % of all votes good), otherwise absent.
    static std::optional<double> admissionScore(std::int64_t goodCount, std::int64_t badCount,
                                                std::int64_t minimumGoodVotes = 3);

  private:
    struct CacheEntry {
        std::vector<SupabaseLogger::MappingRow> rows;
        TimePoint fetchedAt;
    };

    std::vector<SupabaseLogger::MappingRow> cachedAllMappings(const std::string& appId,
                                                              const CancelToken& token);
    void invalidate(const std::string& appId);
    bool save(const std::string& appId, const std::string& query, const std::string& elementLabel,
              const std::optional<std::string>& elementRole);
    bool downvote(const std::string& appId, const std::string& query,
                  const std::string& elementLabel);

    std::shared_ptr<SupabaseLogger> logger_;
    const Clock& clock_;
    std::mutex mutex_;
    std::map<std::string, CacheEntry> appCache_;
    // Raised by every invalidation, so that a fetch that was already running when a save or
    // downvote came in does not put its older rows back into the cache.
    std::map<std::string, std::uint64_t> generation_;
};

}  // namespace nuvrel
