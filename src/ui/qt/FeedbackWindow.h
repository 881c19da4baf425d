#pragma once
// The 80 x 36 window with the thumbs-up and thumbs-down buttons: above everything, taking
// clicks but never the keyboard focus, outside the window manager's control.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "ui/qt/OverlayImages.h"

namespace nuvrel::qt {

class FeedbackWindow final : public QWidget {
  public:
    // Without a compositor (`translucent` false) only the buttons' capsule shows.
    FeedbackWindow(std::shared_ptr<const OverlayImages> images, bool translucent,
                   std::function<void(const std::string&)> onTap);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::shared_ptr<const OverlayImages> images_;
    std::function<void(const std::string&)> onTap_;
};

}  // namespace nuvrel::qt
