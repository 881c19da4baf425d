#include "ui/layershell/LayerShellOverlayWindows.h"

#include <QImage>
#include <QPainter>
#include <QSocketNotifier>
#include <chrono>
#include <cmath>

#include "core/Log.h"
#include "platform/WindowSystemPort.h"
#include "platform/linux/wayland/ScreencopyPixels.h"
#include "ui/OverlayManager.h"
#include "ui/qt/OverlaySceneSource.h"
#include "ui/qt/ViewLayout.h"

namespace nuvrel::qt {

namespace {

// How long a capture waits for the overlay to leave the screen.
constexpr auto kCurtainWait = std::chrono::milliseconds(500);
// The feedback buttons' capsule inside its 80 x 36 window: the only part taking clicks.
const Rect kFeedbackButtons{4, 2, 72, 32};

QRect toQRect(const sway::PixelRect& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

sway::PixelRect toPixelRect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

QImage canvasImage(sway::Canvas& canvas) {
    return QImage(canvas.pixels, canvas.width, canvas.height, canvas.stride,
                  QImage::Format_ARGB32_Premultiplied);
}

// Clears what the canvas still holds from its last frame; the cleared area, if any.
std::optional<sway::PixelRect> clearDrawn(QImage& image, sway::Canvas& canvas) {
    if (canvas.drawn.empty()) return std::nullopt;
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(toQRect(canvas.drawn), Qt::transparent);
    auto cleared = canvas.drawn;
    canvas.drawn = {};
    return cleared;
}

}  // namespace

std::unique_ptr<LayerShellOverlayWindows> LayerShellOverlayWindows::open(
    MainQueue& queue, std::shared_ptr<const OverlayImages> images, std::string& error) {
    std::unique_ptr<sway::LayerShellConnection> connection;
    try {
        connection = sway::LayerShellConnection::connect();
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    return std::unique_ptr<LayerShellOverlayWindows>(
        new LayerShellOverlayWindows(queue, std::move(images), std::move(connection)));
}

LayerShellOverlayWindows::LayerShellOverlayWindows(
    MainQueue& queue, std::shared_ptr<const OverlayImages> images,
    std::unique_ptr<sway::LayerShellConnection> connection)
    : queue_(queue),
      images_(std::move(images)),
      connection_(std::move(connection)),
      animator_(queue,
                [this](const OverlayFrame&) {
                    if (overlay_) overlay_->paint();
                }),
      curtain_(std::make_shared<OverlayCurtain>(queue, kCurtainWait)) {
    notifier_ = std::make_unique<QSocketNotifier>(connection_->fd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { dispatch(); });
    // The overlay follows its output when outputs come, go or move.
    connection_->onOutputsChanged = [this] {
        later([this] {
            if (orderedFront_) showOverlaySurface();
        });
    };
    curtain_->attach({[this](std::function<void()> cleared) { clearForCapture(cleared); },
                      [this] { redraw(); }});
}

LayerShellOverlayWindows::~LayerShellOverlayWindows() {
    if (captures_) captures_->setCaptureCurtain(nullptr);
    curtain_->detach();
    notifier_.reset();
    overlay_.reset();
    feedback_.reset();
}

void LayerShellOverlayWindows::later(std::function<void()> work) {
    queue_.post([alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        if (alive.lock()) work();
    });
}

void LayerShellOverlayWindows::dispatch() {
    if (broken_) return;
    if (connection_->dispatch()) return;
    // The compositor is gone: nothing can be shown any more.
    broken_ = true;
    notifier_->setEnabled(false);
    nvLog(LogLevel::warning, LogCategory::overlay,
          "The Wayland connection of the overlay broke; the overlay stays hidden");
}

void LayerShellOverlayWindows::excludeFromCaptures(WindowSystemPort& captures) {
    captures_ = &captures;
    captures.setCaptureCurtain(curtain_);
}

std::optional<sway::LayerOutput> LayerShellOverlayWindows::outputHolding(const Rect& frame) const {
    const auto outputs = connection_->outputs();
    std::vector<sway::OutputArea> areas;
    for (const auto& o : outputs) areas.push_back({o.name, o.logical});
    auto on = sway::regionOnOutput(areas, frame);
    if (!on) return std::nullopt;
    return outputs[on->output];
}

void LayerShellOverlayWindows::createOverlay(const Rect& frame) {
    overlayFrame_ = frame;  // off screen until ordered front
    sceneChanged();
}

void LayerShellOverlayWindows::setOverlayFrame(const Rect& frame) {
    overlayFrame_ = frame;
    sceneChanged();
    if (orderedFront_) showOverlaySurface();
}

void LayerShellOverlayWindows::orderOverlayFront() {
    orderedFront_ = true;
    // Layer surfaces on the overlay layer lie above every window already: nothing to raise.
    showOverlaySurface();
}

void LayerShellOverlayWindows::orderOverlayOut() {
    orderedFront_ = false;
    overlay_.reset();  // its buffers go with it
}

void LayerShellOverlayWindows::showOverlaySurface() {
    if (broken_ || !overlayFrame_) return;
    auto output = outputHolding(*overlayFrame_);
    if (!output) {
        overlay_.reset();
        return;
    }
    if (overlay_ && !overlay_->closed() && overlay_->output() == output->id &&
        overlayOutput_.logical == output->logical) {
        overlay_->paint();  // the frame may lie elsewhere on the same output
        return;
    }
    overlay_.reset();
    overlayOutput_ = *output;
    sway::LayerSurfaceOptions options;
    options.output = output->id;
    options.scale = output->scale;    // drawn in the output's own pixels
    options.role = "nuvrel-overlay";  // no input region: click-through
    if (!painter_ || painter_->devicePixelRatio() != output->scale)
        painter_ = std::make_unique<OverlayPainter>(images_, output->scale);
    overlay_ = connection_->createSurface(std::move(options));
    overlay_->draw = [this](sway::Canvas& canvas) { return drawOverlay(canvas); };
    overlay_->onClosed = [this] {
        later([this] {
            if (overlay_ && overlay_->closed()) overlay_.reset();
        });
    };
}

std::vector<sway::PixelRect> LayerShellOverlayWindows::drawOverlay(sway::Canvas& canvas) {
    QImage image = canvasImage(canvas);
    std::vector<sway::PixelRect> damage;
    if (auto cleared = clearDrawn(image, canvas)) damage.push_back(*cleared);
    if (curtain_->isClosed() || !overlayFrame_ || !painter_) return damage;
    const OverlayLayer layer = painter_->render(animator_.frame(), false);
    if (layer.image.isNull()) return damage;
    // View coordinates start at the overlay frame's corner, the surface at its output's.
    const QPoint shift(int(std::lround(overlayFrame_->x - overlayOutput_.logical.x)),
                       int(std::lround(overlayFrame_->y - overlayOutput_.logical.y)));
    // The layer comes in the surface's pixels: placed pixel for pixel.
    const QPoint at = (layer.origin + shift) * canvas.scale;
    QImage pixels = layer.image;
    pixels.setDevicePixelRatio(1);
    const QRect area = QRect(at, pixels.size()) & image.rect();
    if (area.isEmpty()) return damage;
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(at, pixels);
    canvas.drawn = toPixelRect(area);
    damage.push_back(canvas.drawn);
    return damage;
}

void LayerShellOverlayWindows::showFeedbackWindow(const Rect& frame,
                                                  std::function<void(const std::string&)> onTap) {
    feedback_.reset();
    onTap_ = std::move(onTap);
    if (broken_) return;
    auto output = outputHolding(frame);
    if (!output) {
        nvLog(LogLevel::warning, LogCategory::overlay,
              "The feedback buttons' place lies on no output; they are not shown");
        return;
    }
    sway::LayerSurfaceOptions options;
    options.output = output->id;
    options.area =
        Rect{frame.x - output->logical.x, frame.y - output->logical.y, frame.width, frame.height};
    options.inputRegion = {kFeedbackButtons};
    options.scale = output->scale;  // vector drawing: crisp on scaled outputs
    options.role = "nuvrel-feedback";
    feedback_ = connection_->createSurface(std::move(options));
    feedback_->draw = [this](sway::Canvas& canvas) { return drawFeedback(canvas); };
    feedback_->onClick = [this](Point at) {
        const std::string value =
            OverlayPainter::feedbackAt(QPoint(int(std::floor(at.x)), int(std::floor(at.y))));
        if (value.empty() || !onTap_) return;
        // The tap closes this window: run it once the event has been handled.
        auto tap = std::move(onTap_);
        onTap_ = nullptr;
        later([tap, value] { tap(value); });
    };
    feedback_->onClosed = [this] {
        later([this] {
            if (feedback_ && feedback_->closed()) feedback_.reset();
        });
    };
}

std::vector<sway::PixelRect> LayerShellOverlayWindows::drawFeedback(sway::Canvas& canvas) {
    QImage image = canvasImage(canvas);
    const sway::PixelRect whole{0, 0, canvas.width, canvas.height};
    image.fill(Qt::transparent);
    canvas.drawn = {};
    if (!curtain_->isClosed()) {
        image.setDevicePixelRatio(canvas.scale);
        QPainter p(&image);
        OverlayPainter::paintFeedbackButtons(p, *images_);
        canvas.drawn = whole;
    }
    return {whole};
}

void LayerShellOverlayWindows::closeFeedbackWindow() {
    feedback_.reset();
    onTap_ = nullptr;
}

void LayerShellOverlayWindows::clearForCapture(std::function<void()> cleared) {
    if (broken_ || (!overlay_ && !feedback_)) {
        if (cleared) cleared();
        return;
    }
    // The surfaces draw nothing while the curtain is closed.
    if (overlay_) overlay_->paint();
    if (feedback_) feedback_->paint();
    if (cleared) {
        connection_->sync(std::move(cleared));
    } else {
        connection_->roundtrip(std::chrono::steady_clock::now() + kCurtainWait);
    }
}

void LayerShellOverlayWindows::redraw() {
    if (curtain_->isClosed()) return;
    if (overlay_) overlay_->paint();
    if (feedback_) feedback_->paint();
}

std::string LayerShellOverlayWindows::overlayOutput() const {
    return overlay_ && !overlay_->closed() ? overlayOutput_.name : std::string();
}

void LayerShellOverlayWindows::bind(OverlayManager& manager) {
    manager_ = &manager;
    subscriptions_.clear();
    subscriptions_ = observeOverlayScene(manager, [this] { sceneChanged(); });
    sceneChanged();
}

void LayerShellOverlayWindows::sceneChanged() {
    if (!manager_) return;
    const Size screen = overlayFrame_ ? overlayFrame_->size() : ViewLayout::kFallbackScreen;
    animator_.setScene(overlaySceneOf(*manager_, screen));
}

}  // namespace nuvrel::qt
