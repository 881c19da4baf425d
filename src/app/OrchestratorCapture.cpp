// The captures a question is answered against: the one taken while the user speaks, and a
// fresh one for workflow steps.

#include "app/Orchestrator.h"
#include "core/runtime/WeakCallback.h"
#include "screen/AccessibilityExtractor.h"
#include "screen/AppContextBuilder.h"
#include "screen/ScreenCapture.h"

namespace nuvrel {

namespace {

std::string frontmostAppId(WorkspacePort& workspace) {
    const auto app = workspace.frontmostApplication();
    return app && app->appId ? *app->appId : std::string("unknown");
}

std::optional<std::string> titleOf(const std::optional<CapturedScreen>& screenshot) {
    return screenshot ? screenshot->windowTitle : std::nullopt;
}

}  // namespace

void Orchestrator::startPreCapture() {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(preCaptureMutex_);
        generation = ++preCaptureGeneration_;
    }
    std::weak_ptr<Orchestrator> weak = weak_from_this();
    spawnTask(clock_, [weak, generation](const CancelToken&) {
        auto self = weak.lock();
        if (!self) return;
        auto& s = self->services_;
        CaptureContext c;
        c.screenshot = ScreenCapture::captureActiveWindow(
            s.workspace, s.windowSystem,
            ScreenCapture::hiddenAreas(s.accessibility, s.workspace, s.windowSystem,
                                       ScreenCapture::FieldRead::fresh));
        c.appId = frontmostAppId(s.workspace);
        c.elements = AccessibilityExtractor::extractElements(s.accessibility, s.workspace);
        c.appContext = AppContextBuilder::makeForActiveApp(s.accessibility, s.workspace, c.appId,
                                                           titleOf(c.screenshot), true);
        self->onMain([c = std::move(c), generation](Orchestrator& me) mutable {
            std::lock_guard lock(me.preCaptureMutex_);
            if (generation != me.preCaptureGeneration_) return;
            me.preCapture_ = std::move(c.screenshot);
            me.preAXElements_ = std::move(c.elements);
            me.preAppId_ = std::move(c.appId);
            me.preAppContext_ = std::move(c.appContext);
        });
    });
}

CaptureContext Orchestrator::consumePreCaptureContext() {
    CaptureContext c;
    std::optional<std::vector<AXElementInfo>> elements;
    std::optional<std::string> appId;
    std::optional<AppContext> appContext;
    {
        std::lock_guard lock(preCaptureMutex_);
        c.screenshot = std::move(preCapture_);
        elements = std::move(preAXElements_);
        appId = std::move(preAppId_);
        appContext = std::move(preAppContext_);
        preCapture_.reset();
        preAXElements_.reset();
        preAppId_.reset();
        preAppContext_.reset();
        // A capture of this press still running is not kept for the next question.
        ++preCaptureGeneration_;
    }
    auto& s = services_;
    if (!c.screenshot)
        c.screenshot = ScreenCapture::captureActiveWindow(
            s.workspace, s.windowSystem,
            ScreenCapture::hiddenAreas(s.accessibility, s.workspace, s.windowSystem,
                                       ScreenCapture::FieldRead::reuse));
    c.elements = elements ? std::move(*elements)
                          : AccessibilityExtractor::extractElements(s.accessibility, s.workspace);
    c.appId = appId ? std::move(*appId) : frontmostAppId(s.workspace);
    c.appContext = appContext
                       ? std::move(*appContext)
                       : AppContextBuilder::makeForActiveApp(s.accessibility, s.workspace, c.appId,
                                                             titleOf(c.screenshot), true);
    return c;
}

CaptureContext Orchestrator::freshCaptureContext(bool includeBrowserURL) {
    auto& s = services_;
    CaptureContext c;
    c.screenshot = ScreenCapture::captureActiveWindow(
        s.workspace, s.windowSystem,
        ScreenCapture::hiddenAreas(s.accessibility, s.workspace, s.windowSystem,
                                   ScreenCapture::FieldRead::fresh));
    c.elements = AccessibilityExtractor::extractElements(s.accessibility, s.workspace);
    c.appId = frontmostAppId(s.workspace);
    c.appContext = AppContextBuilder::makeForActiveApp(s.accessibility, s.workspace, c.appId,
                                                       titleOf(c.screenshot), includeBrowserURL);
    return c;
}

}  // namespace nuvrel
