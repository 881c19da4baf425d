#pragma once
// The full-screen overlay window: frameless, above everything, click-through, never focused,
// outside the window manager's control (a managed window under openbox swallows clicks even
// when it is transparent for input). It paints only the small area a frame covers. Without a
// compositor, translucent pixels would show black, so it then shows just the drawn shapes
// through a shape mask, in opaque colours, and unmaps while nothing is drawn.

#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "ui/qt/OverlayPainter.h"

namespace nuvrel::qt {

class OverlayWidget final : public QWidget {
  public:
    // `compositorRunning` is asked each time the overlay is ordered front.
    OverlayWidget(std::shared_ptr<const OverlayImages> images,
                  std::function<bool()> compositorRunning);

    void showFrame(const OverlayFrame& frame);
    // Whether the overlay is meant to be on screen (ordered front).
    void setOrderedFront(bool front);
    bool orderedFront() const { return orderedFront_; }
    // True while a compositor blends translucent windows (checked when ordered front).
    bool translucent() const { return translucent_; }
    const OverlayFrame& frame() const { return frame_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void redraw();
    void updateVisibility();

    OverlayPainter painter_;
    std::function<bool()> compositorRunning_;
    OverlayFrame frame_;
    OverlayLayer layer_;
    bool orderedFront_ = false;
    bool translucent_ = true;
    std::string spoken_;  // what the accessible description says now
};

}  // namespace nuvrel::qt
