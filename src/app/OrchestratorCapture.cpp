// The captures a question is answered against: the one taken while the user speaks, and a
// fresh one for workflow steps.

#include "app/Orchestrator.h"
#include "core/runtime/WeakCallback.h"

namespace nuvrel {

CaptureContextBuilder Orchestrator::captureBuilder() {
    return {services_.accessibility, services_.workspace, services_.windowSystem};
}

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
        CaptureContext c = self->captureBuilder().capture(ScreenCapture::FieldRead::fresh, true);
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
    // What the press-time capture did not get is taken now.
    auto builder = captureBuilder();
    if (!c.screenshot) c.screenshot = builder.screenshot(ScreenCapture::FieldRead::reuse);
    c.elements = elements ? std::move(*elements) : builder.elements();
    c.appId = appId ? std::move(*appId) : builder.appId();
    c.appContext =
        appContext ? std::move(*appContext) : builder.appContext(c.appId, c.screenshot, true);
    return c;
}

CaptureContext Orchestrator::freshCaptureContext(bool includeBrowserURL) {
    return captureBuilder().capture(ScreenCapture::FieldRead::fresh, includeBrowserURL);
}

}  // namespace nuvrel
