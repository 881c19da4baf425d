#include "ui/qt/panel/BugReportRow.h"
#include "core/UserTexts.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "ui/qt/panel/PanelStyle.h"

namespace nuvrel::qt::panel {

namespace {

constexpr int kIconSize = 10;
constexpr int kChevronSize = 9;
constexpr int kGap = 5;

// A ladybug seen from above in a `size` square: head, round body split down the middle, spots.
void paintLadybug(QPainter& p, QRectF box, QColor color) {
    const double s = box.width();
    p.save();
    p.translate(box.topLeft());
    p.setPen(QPen(color, std::max(1.0, s / 10)));
    p.setBrush(Qt::NoBrush);
    const QRectF body(s * 0.15, s * 0.3, s * 0.7, s * 0.68);
    p.drawEllipse(body);
    p.drawLine(QPointF(s / 2, body.top()), QPointF(s / 2, body.bottom()));
    p.setBrush(color);
    p.drawEllipse(QRectF(s * 0.33, s * 0.04, s * 0.34, s * 0.3));  // head
    p.setPen(Qt::NoPen);
    const double r = s * 0.08;
    for (QPointF c : {QPointF(s * 0.34, s * 0.55), QPointF(s * 0.66, s * 0.55),
                      QPointF(s * 0.36, s * 0.8), QPointF(s * 0.64, s * 0.8)}) {
        p.drawEllipse(c, r, r);
    }
    p.restore();
}

// An open V in a `size` square: its point up (`up`) or down.
void paintChevron(QPainter& p, QRectF box, bool up, QColor color) {
    const double s = box.width();
    const double top = box.top() + s * 0.3, bottom = box.top() + s * 0.7;
    QPainterPath path;
    path.moveTo(box.left() + s * 0.1, up ? bottom : top);
    path.lineTo(box.center().x(), up ? top : bottom);
    path.lineTo(box.right() - s * 0.1, up ? bottom : top);
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

}  // namespace

double easeInOut(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
}

BugReportRow::BugReportRow(QWidget* parent) : QPushButton(parent) {
    setText(QString::fromUtf8(texts::reportBug));
    setFont(panelFont(11));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BugReportRow::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    setAccessibleDescription(open ? QString::fromUtf8(texts::bugRowOpen)
                                  : QString::fromUtf8(texts::bugRowClosed));
    update();
}

QSize BugReportRow::sizeHint() const {
    const QFontMetrics metrics(font());
    return {kIconSize + kGap + metrics.horizontalAdvance(text()) + kGap + kChevronSize,
            std::max(metrics.height(), kIconSize) + 2};
}

void BugReportRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double middle = height() / 2.0;
    paintLadybug(p, QRectF(0, middle - kIconSize / 2.0, kIconSize, kIconSize), ink(0.4));
    p.setPen(ink(0.5));
    p.setFont(font());
    p.drawText(QRectF(kIconSize + kGap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
               text());
    paintChevron(
        p, QRectF(width() - kChevronSize, middle - kChevronSize / 2.0, kChevronSize, kChevronSize),
        open_, ink(0.3));
}

FormReveal::FormReveal(MainQueue& queue, QWidget* form) : queue_(queue), form_(form) {
    form_->setVisible(false);
    form_->setMaximumHeight(0);
}

void FormReveal::setOpen(bool open) {
    if (open == open_ && (timer_.isScheduled() || shown_ == (open ? 1.0 : 0.0))) return;
    open_ = open;
    from_ = shown_;
    timer_.cancel();
    if (!form_->window()->isVisible()) {
        shown_ = open ? 1 : 0;
        apply();
        return;
    }
    start_ = queue_.clock().now();
    form_->setVisible(true);
    timer_ = queue_.every(std::chrono::milliseconds(16), [this] {
        const double elapsed = std::chrono::duration<double>(queue_.clock().now() - start_).count();
        const double t = std::min(1.0, elapsed / durationSeconds);
        const double target = open_ ? 1.0 : 0.0;
        shown_ = from_ + (target - from_) * easeInOut(t);
        if (t >= 1.0) {
            shown_ = target;
            timer_.cancel();
        }
        apply();
    });
    apply();
}

void FormReveal::apply() {
    const int full = form_->sizeHint().height();
    form_->setMaximumHeight(int(std::lround(full * shown_)));
    // Shown from the first frame of opening until the last of closing.
    form_->setVisible(shown_ > 0 || open_);
}

}  // namespace nuvrel::qt::panel
