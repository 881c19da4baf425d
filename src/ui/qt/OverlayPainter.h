#pragma once
// Draws overlay frames with QPainter: the companion arrow and its listening, thinking, streamed
// text and caption attachments, and the message bubble or error pill. A frame is drawn into a
// small layer that covers only what is visible, so a window repaints (and a shape mask
// follows) just that area. Views with a shadow are kept as ready images while their text
// stays the same.

#include <QImage>
#include <QPoint>
#include <QSize>
#include <memory>
#include <string>

#include "ui/qt/OverlayImages.h"
#include "ui/qt/OverlayScene.h"

class QPainter;

namespace nuvrel::qt {

struct OverlayLayer {
    QImage image;   // premultiplied ARGB at the painter's pixel ratio; null when nothing is drawn
    QPoint origin;  // top-left of the image in view coordinates
};

class OverlayPainter {
  public:
    // `devicePixelRatio`: device pixels per point of the images drawn (a scaled screen's scale).
    explicit OverlayPainter(std::shared_ptr<const OverlayImages> images, int devicePixelRatio = 1);
    int devicePixelRatio() const { return dpr_; }
    ~OverlayPainter();

    // `opaque`: for a screen without compositing, where every drawn pixel is either fully
    // there or not: no shadows, no translucent fills, faded views shown only past half.
    OverlayLayer render(const OverlayFrame& frame, bool opaque);
    // The whole view of `size`, transparent where nothing is drawn.
    QImage renderFull(const OverlayFrame& frame, QSize size);

    // The 80 x 36 feedback buttons: a cream capsule with the two thumbs.
    static void paintFeedbackButtons(QPainter& painter, const OverlayImages& images);
    // Which button a point of the feedback window hits: "good", "bad", or empty.
    static std::string feedbackAt(QPoint point);

  private:
    struct Sprites;
    std::shared_ptr<const OverlayImages> images_;
    std::unique_ptr<Sprites> sprites_;
    int dpr_ = 1;
};

}  // namespace nuvrel::qt
