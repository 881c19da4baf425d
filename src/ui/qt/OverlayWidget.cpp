#include "ui/qt/OverlayWidget.h"

#include <QBitmap>
#include <QPaintEvent>
#include <QPainter>

namespace nuvrel::qt {

OverlayWidget::OverlayWidget(std::shared_ptr<const OverlayImages> images,
                             std::function<bool()> compositorRunning)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint),
      painter_(std::move(images)),
      compositorRunning_(std::move(compositorRunning)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Nuvrel overlay"));
}

void OverlayWidget::showFrame(const OverlayFrame& frame) {
    frame_ = frame;
    // The overlay's words (its message, else the companion's caption) are only painted: the
    // accessible description carries them to screen readers.
    std::string spoken;
    if (frame.messageOpacity > 0 && !frame.messageText.empty()) {
        spoken = frame.messageText;
    } else if (frame.companionVisible && frame.captionOpacity > 0) {
        spoken = frame.caption;
    }
    if (spoken != spoken_) {
        spoken_ = std::move(spoken);
        setAccessibleDescription(QString::fromStdString(spoken_));
    }
    redraw();
}

void OverlayWidget::setOrderedFront(bool front) {
    if (front) translucent_ = compositorRunning_();
    const bool changed = front != orderedFront_;
    orderedFront_ = front;
    if (changed && front) {
        redraw();  // the compositor may have come or gone while the overlay was away
    } else {
        updateVisibility();
    }
    if (front && isVisible()) raise();
}

void OverlayWidget::redraw() {
    const QRect before =
        layer_.image.isNull() ? QRect() : QRect(layer_.origin, layer_.image.size());
    layer_ = painter_.render(frame_, !translucent_);
    const QRect after = layer_.image.isNull() ? QRect() : QRect(layer_.origin, layer_.image.size());
    if (!translucent_ && !layer_.image.isNull()) {
        // Only the drawn shapes are part of the window; everything else shows what lies below.
        QRegion shape(QBitmap::fromImage(layer_.image.createAlphaMask()));
        setMask(shape.translated(layer_.origin));
    }
    updateVisibility();
    if (isVisible()) update(QRegion(before) | QRegion(after));
}

void OverlayWidget::updateVisibility() {
    // Without a compositor an empty shape would mean no mask at all (a black screen), so the
    // window leaves the screen while nothing is drawn.
    const bool wanted = orderedFront_ && (translucent_ || !layer_.image.isNull());
    if (wanted && !isVisible()) {
        show();
        raise();
    } else if (!wanted && isVisible()) {
        hide();
    }
}

void OverlayWidget::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : event->region()) p.fillRect(r, Qt::transparent);
    if (layer_.image.isNull()) return;
    p.setClipRegion(event->region());
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(layer_.origin, layer_.image);
}

}  // namespace nuvrel::qt
