#include <exception>
#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/cli/Commands.h"
#include "app/cli/Json.h"
#include "app/cli/RecordJson.h"
#include "app/desktop/AppServices.h"
#include "backend/InteractionRecord.h"
#include "backend/SupabaseLogger.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/runtime/ThreadMainQueue.h"
#include "core/session/SessionManager.h"
#include "core/text/Graphemes.h"
#include "platform/linux/desktop/OpenDesktop.h"
#include "reasoning/ComputerUseLoop.h"
#include "reasoning/ReasoningRouter.h"
#include "screen/AccessibilityExtractor.h"
#include "screen/AppContextBuilder.h"
#include "screen/ScreenCapture.h"

namespace nuvrel::cli {

namespace {

constexpr int kNoResult = 3;

// One caption per stderr line, however the model broke it.
void printCaptionLine(const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    std::cerr << line << std::endl;
}

nlohmann::json highlightJson(const ResolvedHighlight& h) {
    return {
        {"screen_rect", cli::toJson(h.screenRect)},
        {"caption", h.caption},
        {"confidence", h.confidence},
        {"tier", tierNumber(h.tier)},
        {"is_final_step", h.isFinalStep},
        {"current_step", cli::optionalJson(h.currentStep)},
        {"guidance_text", cli::optionalJson(h.guidanceText)},
        {"resolved_element_label", cli::optionalJson(h.resolvedElementLabel)},
        {"resolved_element_role", cli::optionalJson(h.resolvedElementRole)},
    };
}

// What the question pipeline captures at press time, taken now.
struct CaptureContext {
    std::optional<CapturedScreen> screenshot;
    std::vector<AXElementInfo> elements;
    std::string appId;
    AppContext appContext;
};

CaptureContext captureNow(DesktopPorts& desktop) {
    CaptureContext c;
    c.screenshot = ScreenCapture::captureActiveWindow(desktop);
    const auto frontmost = desktop.workspace().frontmostApplication();
    c.appId = frontmost && frontmost->appId ? *frontmost->appId : std::string("unknown");
    c.elements =
        AccessibilityExtractor::extractElements(desktop.accessibility(), desktop.workspace());
    c.appContext = AppContextBuilder::makeForActiveApp(
        desktop.accessibility(), desktop.workspace(), c.appId,
        c.screenshot ? c.screenshot->windowTitle : std::nullopt, true);
    return c;
}

int reportError(const std::exception& error) {
    nvLog(LogLevel::error, LogCategory::app, "ERROR: %s", error.what());
    std::cerr << error.what() << std::endl;
    return 1;
}

int askOnce(AppServices& services, DesktopPorts& desktop, const std::string& question) {
    const CaptureContext context = captureNow(desktop);
    if (!context.screenshot) {
        std::cerr << "Could not capture screen" << std::endl;
        return 1;
    }
    SessionManager session(SystemClock::shared());
    session.addUserMessage(question);
    nvLog(LogLevel::info, LogCategory::app, "Resolving via tiered router (streaming)...");
    const auto history = session.currentHistory();
    const auto result = services.router().resolve({
        .transcription = question,
        .elements = context.elements,
        .screenshot = *context.screenshot,
        .sessionHistory = history,
        .appId = context.appId,
        .appContext = context.appContext,
        .workflowLog = std::nullopt,
        .onStreamingText = printCaptionLine,
        .onEarlyMatch =
            [](const AXElementInfo& element) {
                nvLogAboutUser(LogLevel::info, LogCategory::app, "Early match: %s",
                               text::lengthTag(element.label).c_str());
            },
    });
    // Recorded as the app records it, so that `feedback` and `history` see it.
    const auto record =
        InteractionRecord::make(context.appId, context.appContext,
                                static_cast<std::int64_t>(context.elements.size()), result);
    const auto interactionId = services.logger().logInteraction(
        question, record.caption, record.confidence, record.tier, record.isMultiStep,
        record.stepCount, record.context, std::nullopt);
    services.settle();
    if (!result) {
        std::cout << "null" << std::endl;
        return kNoResult;
    }
    auto out = highlightJson(*result);
    out["interaction_id"] = cli::optionalJson(interactionId);
    std::cout << printable(out) << std::endl;
    return 0;
}

int actOnce(AppServices& services, DesktopPorts& desktop, const std::string& question) {
    // Captions are printed in line: a detached delivery could outlive the command.
    ComputerUseLoop loop(services.apiClient(), desktop, [](std::function<void()> work) { work(); });
    SessionManager session(SystemClock::shared());
    session.addUserMessage(question);
    const auto result = loop.run(
        question, session.currentHistory(),
        [](const CUAction&, const std::string& description) { printCaptionLine(description); },
        printCaptionLine, CancelToken());
    std::cout << printable({{"steps", result.steps}, {"message", result.message}}) << std::endl;
    return 0;
}

}  // namespace

// The question path after transcription, on the real desktop: capture, resolve (or act), print.
int runAsk(const std::vector<std::string>& args) {
    const Command& command = *findCommand("ask");
    bool act = false;
    std::string question;
    for (const auto& arg : args) {
        if (arg == "--act" && question.empty()) {
            act = true;
        } else if (arg.starts_with("--") && question.empty()) {
            return usageError(command, "unknown option: " + arg);
        } else {
            question += (question.empty() ? "" : " ") + arg;
        }
    }
    if (question.empty()) return usageError(command, "missing QUESTION");

    std::string error;
    auto desktop = openDesktop(error);
    if (!desktop) {
        std::cerr << "nuvrel-cli ask: " << error << std::endl;
        return 1;
    }
    // The router blocks while the model streams, so it runs on a worker while this thread
    // serves the main queue (settings writes after a token refresh land there).
    ThreadMainQueue mainQueue;
    auto services = AppServices::open(*desktop, mainQueue, SystemClock::shared(),
                                      {.persistEnvironmentKey = false});
    std::thread worker([&] {
        int code = 1;
        try {
            code = act ? actOnce(*services, *desktop, question)
                       : askOnce(*services, *desktop, question);
        } catch (const std::exception& e) {
            code = reportError(e);
        }
        mainQueue.quit(code);
    });
    const int code = mainQueue.run();
    worker.join();
    return code;
}

}  // namespace nuvrel::cli
