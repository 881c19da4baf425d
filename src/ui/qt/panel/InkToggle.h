#pragma once
// The panel's switch (InkToggleStyle): a 34 x 20 track with radius 16 and a 1.5-point ink
// stroke, filled ink when on; a 14-point thumb 7 points right of centre when on (white) and
// 7 left when off (ink). The thumb slides and changes colour over 0.2 s, easing in and out.

#include <QVariantAnimation>
#include <QWidget>
#include <functional>

namespace nuvrel::qt::panel {

class InkToggle final : public QWidget {
  public:
    explicit InkToggle(QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    // Sets the state the model reports; animates when it differs.
    void setOn(bool on);
    // 0 (off) ... 1 (on), the animated position.
    double position() const { return position_; }

    // A click on the switch: the owner flips its setting.
    std::function<void()> onToggled;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool on_ = false;
    double position_ = 0;
    QVariantAnimation animation_;
};

}  // namespace nuvrel::qt::panel
