#pragma once
// The embedded store on this machine: the user's interaction history with its feedback,
// learned mappings voted on here, bug reports kept when they cannot be sent, and the outbox of
// backend writes that failed and wait to be sent again.
//
// Every operation is synchronous, runs on any thread and never throws: a store that cannot be
// written (locked by another process, corrupt, a full disk) logs the failure and answers
// false, absent or empty, so that a question always goes on.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nuvrel {

// One answered question as this machine remembers it.
struct LocalInteraction {
    std::string id;    // made by the client (a lower-case UUID)
    std::string time;  // ISO 8601, UTC
    std::optional<std::string> appId;
    std::string question;
    std::optional<std::string> caption;
    std::optional<std::int64_t> tier;
    std::optional<std::string> elementLabel;  // the element the answer resolved to
    std::optional<std::string> elementRole;
    std::optional<std::string> feedback;
    bool operator==(const LocalInteraction&) const = default;
};

// A learned mapping voted on this machine.
struct LocalMappingRow {
    std::string queryPattern;
    std::string elementLabel;
    std::optional<std::string> elementRole;
    std::int64_t goodCount = 0;
    std::int64_t badCount = 0;
    bool operator==(const LocalMappingRow&) const = default;
};

// A backend write waiting to be sent again.
struct OutboxEntry {
    std::int64_t id = 0;       // queue order
    std::string key;           // the interaction the write belongs to
    std::string method;        // "POST" or "PATCH"
    std::string pathAndQuery;  // below the backend base URL
    std::string body;          // the JSON body as sent
    // Where and as whom it was to be written: the backend's base URL and the signed-in
    // account's subject ("" when anonymous). A write is sent only there and only as that
    // account; absent for writes queued before the outbox remembered them, never sent again.
    std::optional<std::string> backend = std::nullopt;
    std::optional<std::string> account = std::nullopt;
    bool operator==(const OutboxEntry&) const = default;
};

class LocalStore {
  public:
    virtual ~LocalStore() = default;

    // Where the store lives, to tell people (a file path).
    virtual std::string location() const = 0;

    // History. An interaction id that is already stored is left as it is.
    virtual bool addInteraction(const LocalInteraction& interaction) = 0;
    // False when no interaction has this id.
    virtual bool setFeedback(const std::string& id, const std::string& feedback) = 0;
    virtual std::optional<LocalInteraction> interaction(const std::string& id) = 0;
    // Newest first.
    virtual std::vector<LocalInteraction> recentInteractions(std::size_t limit) = 0;
    // Forgets, all at once or not at all, what this machine keeps of the user's questions: the
    // history, the queued writes (questions, window titles, page addresses) and the bug
    // reports. Learned mappings stay.
    virtual bool clearHistory() = 0;

    // Learned mappings of one application, oldest first.
    virtual std::vector<LocalMappingRow> mappings(const std::string& appId) = 0;
    // Creates the mapping with one good vote, or adds one good vote to it.
    virtual bool confirmMapping(const std::string& appId, const std::string& queryPattern,
                                const std::string& elementLabel,
                                const std::optional<std::string>& elementRole,
                                const std::string& time) = 0;
    // Adds one bad vote; false when there is no such mapping.
    virtual bool rejectMapping(const std::string& appId, const std::string& queryPattern,
                               const std::string& elementLabel) = 0;

    virtual bool keepBugReport(const std::string& body, const std::string& time) = 0;

    // The outbox, oldest first. `enqueue` ignores the entry's id and returns the stored one.
    virtual std::optional<std::int64_t> enqueue(const OutboxEntry& entry) = 0;
    virtual std::vector<OutboxEntry> outbox() = 0;
    virtual bool hasQueued(const std::string& key) = 0;
    virtual bool removeFromOutbox(std::int64_t id) = 0;
};

}  // namespace nuvrel
