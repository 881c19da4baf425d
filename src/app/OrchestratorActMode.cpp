// Act mode: the spoken question becomes a goal the computer-use loop carries out itself.

#include "app/Orchestrator.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/UserTexts.h"
#include "core/runtime/WeakCallback.h"
#include "reasoning/ReasoningRouter.h"

namespace nuvrel {

void Orchestrator::handleActToggle() {
    const bool enabled = !services_.settings->actModeEnabled();
    services_.settings->setActModeEnabled(enabled);
    nvLog(LogLevel::info, LogCategory::act, "Act mode toggled %s", enabled ? "on" : "off");
    activateCompanionIfNeeded();
    services_.overlayManager->showBriefMessage(std::string("Agentic mode ") +
                                               (enabled ? "on" : "off"));
}

void Orchestrator::executeActMode(const std::string& question) {
    onMain([](Orchestrator& self) {
        if (!std::holds_alternative<CompanionStates::Navigating>(self.companionState()))
            self.companion().companionState.set(CompanionStates::Thinking{});
    });
    sessionManager_.addUserMessage(question);
    // Started and stored in one main-queue step, so its end always finds its own handle.
    onMainAndWait([this, question] {
        const std::uint64_t loopNumber = ++actLoopNumber_;
        actLoopTask_ = spawnTask(
            clock_, [self = shared_from_this(), question, loopNumber](const CancelToken& token) {
                self->runActLoop(question, loopNumber, token);
            });
    });
}

void Orchestrator::runActLoop(const std::string& question, std::uint64_t loopNumber,
                              const CancelToken& token) {
    const auto history = sessionManager_.currentHistory();
    std::weak_ptr<Orchestrator> weak = weak_from_this();
    auto onAction = [weak](const CUAction&, const std::string& description) {
        auto self = weak.lock();
        if (!self) return;
        self->onMainAndWait([&] { self->services_.overlayManager->showBriefMessage(description); });
    };
    auto onCaption = [weak](const std::string& caption) {
        if (auto self = weak.lock()) {
            self->onMain(
                [caption](Orchestrator& me) { me.services_.overlayManager->showMessage(caption); });
        }
    };
    try {
        const auto result =
            router().executeComputerUseLoop(question, history, onAction, onCaption, token);
        onMain([result, loopNumber](Orchestrator& self) {
            self.services_.overlayManager->showMessage(result.message);
            self.sessionManager_.addAssistantMessage(result.message);
            self.endActLoop(loopNumber);
        });
    } catch (const CancellationError&) {
        onMain([loopNumber](Orchestrator& self) {
            self.services_.overlayManager->showBriefMessage(texts::cancelled);
            self.endActLoop(loopNumber);
        });
    } catch (const std::exception& error) {
        const std::string description = error.what();
        nvLog(LogLevel::warning, LogCategory::act, "Act loop error: %s", description.c_str());
        onMain([description, loopNumber](Orchestrator& self) {
            self.services_.overlayManager->showError("Act mode failed: " + description);
            self.endActLoop(loopNumber);
        });
    }
}

void Orchestrator::endActLoop(std::uint64_t loopNumber) {
    // A press may have dropped this loop and a newer one may run by now.
    if (loopNumber == actLoopNumber_) actLoopTask_ = TaskHandle();
}

}  // namespace nuvrel
