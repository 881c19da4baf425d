// nuvrel-cli history [--limit N]: the recorded interactions, newest first, as
// [{"id", "time", "app_bundle_id", "question", "caption", "tier", "feedback"}].
#include <charconv>
#include <iostream>

#include "app/cli/Commands.h"
#include "app/cli/Json.h"
#include "app/cli/RecordJson.h"
#include "platform/linux/store/SqliteLocalStore.h"

namespace nuvrel::cli {

namespace {

constexpr std::size_t kDefaultLimit = 20;

}  // namespace

int runHistory(const std::vector<std::string>& args) {
    const Command& command = *findCommand("history");
    std::size_t limit = kDefaultLimit;
    if (!args.empty()) {
        if (args.size() != 2 || args[0] != "--limit") {
            return usageError(command, "unexpected argument: " + args[0]);
        }
        const auto& text = args[1];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), limit);
        if (error != std::errc() || end != text.data() + text.size()) {
            return usageError(command, "--limit expects a count, not " + text);
        }
    }
    SqliteLocalStore store;
    auto out = nlohmann::json::array();
    for (const auto& i : store.recentInteractions(limit)) {
        out.push_back({{"id", i.id},
                       {"time", i.time},
                       {"app_bundle_id", optionalJson(i.appId)},
                       {"question", i.question},
                       {"caption", optionalJson(i.caption)},
                       {"tier", optionalJson(i.tier)},
                       {"feedback", optionalJson(i.feedback)}});
    }
    std::cout << printable(out) << std::endl;
    return 0;
}

}  // namespace nuvrel::cli
