// Bare greetings and thanks get a canned reply without any network call.
#include <memory>
#include <mutex>
#include <random>

#include "core/text/Case.h"
#include "core/text/Trim.h"
#include "reasoning/ReasoningRouter.h"

namespace nuvrel {

const std::vector<ReasoningRouter::GreetingPattern>& ReasoningRouter::greetingPatterns() {
    static const std::vector<GreetingPattern> patterns = {
        {"hey",
         {"Hey! I'm Nuvrel \u2014 what do you need help with?",
          "Hey there! What can I help you spot?"}},
        {"hello", {"Hello! How can I help?", "Hi there! What do you need help finding?"}},
        {"hi", {"Hi! What can I help you spot?", "Hey! What do you need?"}},
        {"what's up",
         {"Not much \u2014 ready to help! What do you need?",
          "All good here! What can I spot for you?"}},
        {"thanks", {"You're welcome! Need anything else?", "Happy to help!"}},
        {"thank you", {"You're welcome!", "Anytime! What else can I help with?"}},
        {"yo", {"Yo! What can I help you find?", "Hey! What do you need?"}},
        {"sup", {"Hey! What do you need help with?", "What's up! Ready to help."}},
        {"howdy", {"Howdy! What can I spot for you?"}},
    };
    return patterns;
}

std::string ReasoningRouter::greetingUtterance(std::string_view text) {
    const std::string lower = text::lowercased(text);
    std::string s(text::trimmedPunctuation(text::trimmed(lower)));
    // Speech recognition spells the product name either way.
    for (std::string_view name : {std::string_view("nuv rel"), std::string_view("nuvrel")}) {
        for (std::size_t at = s.find(name); at != std::string::npos; at = s.find(name, at)) {
            s.erase(at, name.size());
        }
    }
    return std::string(text::trimmed(s));
}

ReasoningRouter::PickIndex ReasoningRouter::systemRandomPick() {
    return [](std::size_t count) {
        std::random_device device;
        std::uniform_int_distribution<std::size_t> pick(0, count - 1);
        return pick(device);
    };
}

ReasoningRouter::PickIndex ReasoningRouter::seededPick(std::uint32_t seed) {
    struct Source {
        std::mutex mutex;
        std::mt19937 engine;
    };
    auto source = std::make_shared<Source>();
    source->engine.seed(seed);
    // The engine's raw output is the same on every standard library; a distribution's is not.
    return [source](std::size_t count) {
        const std::lock_guard lock(source->mutex);
        return static_cast<std::size_t>(source->engine() % count);
    };
}

std::optional<std::string> ReasoningRouter::matchGreeting(std::string_view text,
                                                          const PickIndex& pick) {
    const std::string utterance = greetingUtterance(text);
    if (utterance.empty()) return std::nullopt;
    for (const auto& pattern : greetingPatterns()) {
        if (pattern.utterance != utterance) continue;
        return pattern.replies[pick(pattern.replies.size())];
    }
    return std::nullopt;
}

}  // namespace nuvrel
