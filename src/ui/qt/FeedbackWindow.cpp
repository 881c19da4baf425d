#include "ui/qt/FeedbackWindow.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "ui/qt/OverlayPainter.h"

namespace nuvrel::qt {

FeedbackWindow::FeedbackWindow(std::shared_ptr<const OverlayImages> images, bool translucent,
                               std::function<void(const std::string&)> onTap)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint |
                           Qt::NoDropShadowWindowHint),
      images_(std::move(images)),
      onTap_(std::move(onTap)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(80, 36);
    setWindowTitle(QStringLiteral("Nuvrel feedback"));
    if (!translucent) {
        // Without a compositor only the capsule itself may show.
        QImage shape(size(), QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        QPainter p(&shape);
        OverlayPainter::paintFeedbackButtons(p, *images_);
        p.end();
        setMask(QBitmap::fromImage(shape.createAlphaMask()));
    }
}

void FeedbackWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    OverlayPainter::paintFeedbackButtons(p, *images_);
}

void FeedbackWindow::mouseReleaseEvent(QMouseEvent* event) {
    const std::string value = OverlayPainter::feedbackAt(event->position().toPoint());
    if (value.empty() || !onTap_) return;
    // The tap closes this window: run it once the event has been handled.
    auto tap = onTap_;
    onTap_ = nullptr;
    QTimer::singleShot(0, QCoreApplication::instance(), [tap, value] { tap(value); });
}

}  // namespace nuvrel::qt
