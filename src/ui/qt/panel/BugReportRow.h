#pragma once
// The bug report's disclosure row: a painted ladybug (10 points, ink at 0.4), "Report a bug"
// (11 points, ink at 0.5), and at the right end a chevron (9 points, ink at 0.3) pointing up
// while the form is open and down while it is closed. The whole row is the button.
//
// FormReveal opens and closes the form below it: its height eases in and out over 0.15 s on
// the main queue's timers, and a closed form is hidden at the end.

#include <QPushButton>

#include "core/runtime/MainQueue.h"

namespace nuvrel::qt::panel {

class BugReportRow final : public QPushButton {
  public:
    explicit BugReportRow(QWidget* parent = nullptr);

    void setOpen(bool open);
    bool isOpen() const { return open_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool open_ = false;
};

class FormReveal {
  public:
    static constexpr double durationSeconds = 0.15;

    FormReveal(MainQueue& queue, QWidget* form);

    // Animates towards open or closed; at once when the form is not on screen.
    void setOpen(bool open);
    // 0 (closed) ... 1 (open), eased.
    double openness() const { return shown_; }
    bool isAnimating() const { return timer_.isScheduled(); }

  private:
    void apply();

    MainQueue& queue_;
    QWidget* form_;
    bool open_ = false;
    double from_ = 0;
    double shown_ = 0;
    TimePoint start_{};
    Timer timer_;
};

// Ease-in-out over 0 ... 1.
double easeInOut(double t);

}  // namespace nuvrel::qt::panel
