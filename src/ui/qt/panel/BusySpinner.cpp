#include "ui/qt/panel/BusySpinner.h"
#include "core/UserTexts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <chrono>

namespace nuvrel::qt::panel {

BusySpinner::BusySpinner(MainQueue& queue, QColor color, int size, QWidget* parent)
    : QWidget(parent), queue_(queue), color_(color) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString::fromUtf8(texts::busy));
}

void BusySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (timer_.isScheduled()) return;
    const auto step =
        std::chrono::duration_cast<Duration>(std::chrono::duration<double>(turnSeconds / spokes));
    timer_ = queue_.every(step, [this] {
        leading_ = (leading_ + 1) % spokes;
        update();
    });
}

void BusySpinner::hideEvent(QHideEvent* event) {
    timer_.cancel();
    QWidget::hideEvent(event);
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = width() / 2.0;
    painter.translate(radius, radius);
    QPen pen(color_, std::max(1.0, radius / 4.5), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < spokes; ++i) {
        // The leading spoke is opaque; the ones behind it fade out.
        const int behind = (leading_ - i + spokes) % spokes;
        QColor c = color_;
        c.setAlphaF(float(color_.alphaF() * (1.0 - 0.75 * behind / (spokes - 1))));
        pen.setColor(c);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / spokes);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.85));
        painter.restore();
    }
}

void showBusy(QPushButton* button, BusySpinner* spinner, bool busy, const QString& text) {
    if (!spinner->parentWidget()) {
        auto* layout = new QHBoxLayout(button);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(spinner, 0, Qt::AlignCenter);
    }
    // An empty label keeps the button's height: Qt sizes an empty text like a short word.
    button->setText(busy ? QString() : text);
    button->setAccessibleName(text);
    spinner->setVisible(busy);
}

}  // namespace nuvrel::qt::panel
