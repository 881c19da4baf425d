#include "ui/qt/OverlayRender.h"

#include <QGuiApplication>
#include <QImage>
#include <array>
#include <memory>

#include "ui/qt/OverlayAnimator.h"
#include "ui/qt/OverlayPainter.h"

namespace nuvrel::qt {

namespace {

constexpr std::array kStates = {"following", "listening", "thinking", "navigating",
                                "pointing",  "message",   "error"};

OverlayScene sceneFor(const OverlayRenderRequest& r) {
    OverlayScene scene;
    scene.companionActive = true;
    scene.cursorPosition = r.at;
    scene.mainScreen = r.size;
    using namespace CompanionStates;
    if (r.state == "listening") scene.companionState = Listening{};
    if (r.state == "thinking") {
        scene.companionState = Thinking{};
        scene.streamingText = r.streaming;
    }
    if (r.state == "navigating") scene.companionState = Navigating{};
    if (r.state == "pointing") scene.companionState = Pointing{r.text};
    if (r.state == "message") scene.overlayState = OverlayStates::Message{r.text};
    if (r.state == "error") scene.overlayState = OverlayStates::Error{r.text};
    return scene;
}

// The running application, or an offscreen one made for this picture.
std::unique_ptr<QGuiApplication> ensureApplication() {
    if (QCoreApplication::instance()) return nullptr;
    static int argc = 1;
    static char name[] = "nuvrel-cli";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

bool isOverlayRenderState(const std::string& state) {
    for (const char* s : kStates) {
        if (state == s) return true;
    }
    return false;
}

std::string renderOverlayToPng(const OverlayRenderRequest& request) {
    if (!isOverlayRenderState(request.state)) return "unknown state '" + request.state + "'";
    if (request.size.width < 1 || request.size.height < 1 || request.size.width > 16384 ||
        request.size.height > 16384)
        return "size must be between 1 and 16384 in each direction";
    auto app = ensureApplication();
    OverlayPainter painter(OverlayImages::shared());
    const QImage image =
        painter.renderFull(OverlayAnimator::settledFrame(sceneFor(request)),
                           QSize(int(request.size.width), int(request.size.height)));
    if (!image.save(QString::fromStdString(request.out), "PNG")) {
        return "cannot write " + request.out;
    }
    return {};
}

}  // namespace nuvrel::qt
