#include "ui/qt/panel/InkToggle.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/qt/panel/PanelStyle.h"

namespace nuvrel::qt::panel {

InkToggle::InkToggle(QWidget* parent) : QWidget(parent) {
    setFixedSize(34, 20);
    setCursor(Qt::PointingHandCursor);
    animation_.setDuration(200);
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        position_ = value.toDouble();
        update();
    });
}

void InkToggle::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    animation_.stop();
    if (!isVisible()) {
        position_ = on ? 1 : 0;
        update();
        return;
    }
    animation_.setStartValue(position_);
    animation_.setEndValue(on ? 1.0 : 0.0);
    animation_.start();
}

void InkToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0.75, 0.75, 32.5, 18.5);
    QColor fill = ink();
    fill.setAlphaF(float(position_));
    painter.setPen(QPen(ink(), 1.5));
    painter.setBrush(fill);
    // A radius of 16 in a 20-high frame is clamped to half the height: a capsule.
    painter.drawRoundedRect(track, 9.25, 9.25);
    const double offset = -7 + 14 * position_;
    const QPointF centre(17 + offset, 10);
    QColor thumb = QColor::fromRgbF(float(Brand::ink.red + (1 - Brand::ink.red) * position_),
                                    float(Brand::ink.green + (1 - Brand::ink.green) * position_),
                                    float(Brand::ink.blue + (1 - Brand::ink.blue) * position_));
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumb);
    painter.drawEllipse(centre, 7, 7);
}

void InkToggle::mouseReleaseEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint()) && onToggled) onToggled();
}

}  // namespace nuvrel::qt::panel
