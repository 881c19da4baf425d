#pragma once
// The panel's busy indicator: twelve short spokes around a centre, the brightest one turning
// once a second, painted in one colour with fading opacity. It turns only while shown, on the
// main queue's timers (so tests move it with their clock).

#include <QColor>
#include <QString>
#include <QWidget>

#include "core/runtime/MainQueue.h"

class QPushButton;

namespace nuvrel::qt::panel {

class BusySpinner final : public QWidget {
  public:
    static constexpr int spokes = 12;
    static constexpr double turnSeconds = 1.0;

    BusySpinner(MainQueue& queue, QColor color, int size, QWidget* parent = nullptr);

    // The spoke drawn brightest now, 0 ... spokes - 1.
    int leadingSpoke() const { return leading_; }
    bool isTurning() const { return timer_.isScheduled(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    MainQueue& queue_;
    QColor color_;
    int leading_ = 0;
    Timer timer_;
};

// Shows `spinner` centred on `button` instead of its text while `busy` (the text is kept
// aside and put back after).
void showBusy(QPushButton* button, BusySpinner* spinner, bool busy, const QString& text);

}  // namespace nuvrel::qt::panel
