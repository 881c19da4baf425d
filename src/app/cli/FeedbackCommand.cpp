// nuvrel-cli feedback good|bad [--id ID]: the feedback buttons' effect on a recorded
// interaction (default: the last one), printed as
// {"interaction_id": str, "feedback": str, "mapping": "saved" | "downvoted" | null}.
#include <iostream>
#include <thread>

#include "app/cli/Commands.h"
#include "app/cli/RecordJson.h"
#include "app/desktop/AppServices.h"
#include "backend/SupabaseLogger.h"
#include "core/Log.h"
#include "core/runtime/ThreadMainQueue.h"
#include "reasoning/MappingStore.h"

namespace nuvrel::cli {

namespace {

nlohmann::json mappingJson(MappingFeedback outcome) {
    switch (outcome) {
        case MappingFeedback::saved:
            return "saved";
        case MappingFeedback::downvoted:
            return "downvoted";
        case MappingFeedback::none:
            break;
    }
    return nullptr;
}

int applyFeedback(AppServices& services, const std::string& feedback,
                  std::optional<std::string> id) {
    LocalStore& local = *services.logger().localStore();
    if (!id) {
        const auto last = local.recentInteractions(1);
        if (last.empty()) {
            std::cerr << "nuvrel-cli feedback: no interaction has been recorded" << std::endl;
            return 1;
        }
        id = last.front().id;
    }
    const auto interaction = local.interaction(*id);
    if (!interaction) {
        std::cerr << "nuvrel-cli feedback: no interaction " << *id << std::endl;
        return 1;
    }
    nvLog(LogLevel::info, LogCategory::app, "Feedback: %s for interaction %s", feedback.c_str(),
          id->c_str());
    services.logger().submitFeedback(*id, feedback);
    // As the overlay's bookkeeping: the resolved element, else the caption, names the answer.
    FeedbackSubject subject{
        interaction->tier, interaction->appId, interaction->question,
        interaction->elementLabel ? interaction->elementLabel : interaction->caption,
        interaction->elementRole};
    const auto outcome = services.mappingStore().applyFeedback(feedback, subject);
    services.settle();
    std::cout << printable({{"interaction_id", *id},
                            {"feedback", feedback},
                            {"mapping", mappingJson(outcome)}})
              << std::endl;
    return 0;
}

}  // namespace

int runFeedback(const std::vector<std::string>& args) {
    const Command& command = *findCommand("feedback");
    if (args.empty()) return usageError(command, "missing good or bad");
    const std::string feedback = args[0];
    if (feedback != "good" && feedback != "bad") {
        return usageError(command, "feedback must be good or bad, not " + feedback);
    }
    std::optional<std::string> id;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--id" && i + 1 < args.size() && !id) {
            id = args[++i];
        } else {
            return usageError(command, "unexpected argument: " + args[i]);
        }
    }

    // Backend writes may refresh the token, whose settings write lands on the main queue.
    ThreadMainQueue mainQueue;
    auto services = AppServices::openRecords(mainQueue, SystemClock::shared(),
                                             {.persistEnvironmentKey = false});
    std::thread worker([&] {
        int code = 1;
        try {
            code = applyFeedback(*services, feedback, id);
        } catch (const std::exception& e) {
            std::cerr << e.what() << std::endl;
        }
        mainQueue.quit(code);
    });
    const int code = mainQueue.run();
    worker.join();
    return code;
}

}  // namespace nuvrel::cli
