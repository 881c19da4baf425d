#include "ui/qt/OverlayPainter.h"

#include "core/UserTexts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "ui/qt/Brand.h"

namespace nuvrel::qt {

namespace {

QColor color(BrandColor c, double opacity = 1) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(opacity));
}

// The system gray of the error dot.
const QColor kSystemGray(142, 142, 147);

QFont uiFont(int size) {
    QFont font;
    font.setPixelSize(size);
    font.setWeight(QFont::Medium);
    return font;
}

QFont monoFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    return font;
}

// A soft shadow: the alpha of `shape` blurred by three box passes of about `radius`.
QImage blurredAlpha(const QImage& shape, int radius) {
    QImage img = shape.convertToFormat(QImage::Format_Alpha8);
    const int w = img.width(), h = img.height();
    const int r = std::max(1, radius / 2);
    std::vector<int> line(std::max(w, h));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            uchar* row = img.scanLine(y);
            for (int x = 0; x < w; ++x) line[x] = row[x];
            for (int x = 0; x < w; ++x) {
                int sum = 0, n = 0;
                for (int k = std::max(0, x - r); k <= std::min(w - 1, x + r); ++k)
                    sum += line[k], ++n;
                row[x] = uchar(sum / n);
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y) line[y] = img.scanLine(y)[x];
            for (int y = 0; y < h; ++y) {
                int sum = 0, n = 0;
                for (int k = std::max(0, y - r); k <= std::min(h - 1, y + r); ++k)
                    sum += line[k], ++n;
                img.scanLine(y)[x] = uchar(sum / n);
            }
        }
    }
    return img;
}

// A view drawn once with its shadow; `anchor` is where the view's own top-left lies in it.
struct Sprite {
    QImage image;
    QPointF anchor;
    QSizeF size;  // the view's own size (for centring scales)
};

struct ShadowStyle {
    QColor color;
    double radius = 0;
    QPointF offset;
};

// Draws `paint` (a view of `size`) into a sprite, under its shadow unless `shadow` is null.
// `dpr` device pixels per point: the sprite's image has that many, for sharp scaled screens.
template <class Paint>
Sprite makeSprite(QSizeF size, const ShadowStyle* shadow, double dpr, Paint paint) {
    const int pad = shadow
                        ? int(std::ceil(shadow->radius + std::max(std::abs(shadow->offset.x()),
                                                                  std::abs(shadow->offset.y())))) +
                              1
                        : 1;
    const QSize pixels(int(std::ceil(size.width())) + 2 * pad,
                       int(std::ceil(size.height())) + 2 * pad);
    const QSize devicePixels = (QSizeF(pixels) * dpr).toSize();
    QImage view(devicePixels, QImage::Format_ARGB32_Premultiplied);
    view.setDevicePixelRatio(dpr);
    view.fill(Qt::transparent);
    {
        QPainter p(&view);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                         QPainter::SmoothPixmapTransform);
        p.translate(pad, pad);
        paint(p);
    }
    if (!shadow) return {view, QPointF(pad, pad), size};
    QImage out(devicePixels, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    {
        QImage blur = blurredAlpha(view, int(std::round(shadow->radius * dpr)));
        blur.setDevicePixelRatio(dpr);
        QImage tinted(devicePixels, QImage::Format_ARGB32_Premultiplied);
        tinted.setDevicePixelRatio(dpr);
        tinted.fill(shadow->color);
        QPainter t(&tinted);
        t.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        t.drawImage(0, 0, blur);
        t.end();
        QPainter p(&out);
        p.drawImage(shadow->offset, tinted);
        p.drawImage(0, 0, view);
    }
    return {out, QPointF(pad, pad), size};
}

// Bubble style: padding 12 across and 6 down on a cream rounded rectangle.
void fillBubble(QPainter& p, QSizeF size, double radius, QColor fill) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    p.fillPath(path, fill);
}

const ShadowStyle kBubbleShadow{QColor(0, 0, 0, 26), 4, QPointF(0, 2)};  // black at 0.1
const ShadowStyle kArrowShadow{color(Brand::cursorStroke, 0.15), 3, QPointF(0, 1)};

}  // namespace

struct OverlayPainter::Sprites {
    std::map<std::string, Sprite> cache;  // kind + text, cleared when it grows
    Sprite& get(const std::string& key, const std::function<Sprite()>& make) {
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
        if (cache.size() > 32) cache.clear();  // texts stream in; old ones are not needed
        return cache.emplace(key, make()).first->second;
    }
};

OverlayPainter::OverlayPainter(std::shared_ptr<const OverlayImages> images, int devicePixelRatio)
    : images_(std::move(images)),
      sprites_(std::make_unique<Sprites>()),
      dpr_(std::max(1, devicePixelRatio)) {}

OverlayPainter::~OverlayPainter() = default;

namespace {

Sprite arrowSprite(QSvgRenderer* cursor, bool shadow, double dpr) {
    return makeSprite(QSizeF(20, 29), shadow ? &kArrowShadow : nullptr, dpr, [&](QPainter& p) {
        if (!cursor) return;
        // The 43 x 64 image centred in the 20 x 29 box, scaled 0.45 about the box's centre.
        p.translate(10, 14.5);
        p.scale(0.45, 0.45);
        cursor->render(&p, QRectF(-21.5, -32, 43, 64));
    });
}

// A horizontal stack (spacing 6, centred) of an 8 x 8 dot and a 12-point label in a bubble.
Sprite dotPillSprite(const QString& text, QColor dot, double radius, const ShadowStyle* shadow,
                     double dpr) {
    const QFont font = uiFont(12);
    const QFontMetricsF fm(font);
    const double textWidth = fm.horizontalAdvance(text);
    const double contentHeight = std::max(8.0, fm.height());
    const QSizeF size(12 + 8 + 6 + textWidth + 12, 6 + contentHeight + 6);
    return makeSprite(size, shadow, dpr, [&](QPainter& p) {
        fillBubble(p, size, radius, color(Brand::cream));
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QRectF(12, size.height() / 2 - 4, 8, 8));
        p.setFont(font);
        p.setPen(color(Brand::ink));
        p.drawText(QRectF(26, 6, textWidth + 1, contentHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   text);
    });
}

Sprite captionSprite(const QString& text, bool shadow, double dpr) {
    const QFont font = uiFont(13);
    const QFontMetricsF fm(font);
    constexpr double kMaxText = 220 - 24;
    const QRectF bounds = fm.boundingRect(QRectF(0, 0, kMaxText, 1e6), Qt::TextWordWrap, text);
    const QSizeF textSize(std::min(kMaxText, std::ceil(bounds.width())),
                          std::ceil(bounds.height()));
    const QSizeF size(textSize.width() + 24, textSize.height() + 12);
    return makeSprite(size, shadow ? &kBubbleShadow : nullptr, dpr, [&](QPainter& p) {
        fillBubble(p, size, 10, color(Brand::cream));
        p.setFont(font);
        p.setPen(color(Brand::ink));
        p.drawText(QRectF(QPointF(12, 6), textSize), Qt::TextWordWrap, text);
    });
}

// At most two lines at most 400 wide; a longer text ends in an ellipsis.
Sprite streamedSprite(const QString& text, bool opaque, double dpr) {
    const QFont font = monoFont();
    const QFontMetricsF fm(font);
    constexpr double kMaxText = 400 - 20;
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    double widest = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(kMaxText);
        if (lines.size() == 1) {
            // The second line takes the rest, cut with an ellipsis when it does not fit.
            const QString rest = text.mid(line.textStart());
            lines << fm.elidedText(rest.simplified(), Qt::ElideRight, kMaxText);
            widest = std::max(widest, fm.horizontalAdvance(lines.back()));
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    const double lineHeight = fm.lineSpacing();
    const QSizeF size(std::min(kMaxText, std::ceil(widest)) + 20,
                      std::ceil(lineHeight * std::max<qsizetype>(1, lines.size())) + 8);
    return makeSprite(size, opaque ? nullptr : &kBubbleShadow, dpr, [&](QPainter& p) {
        fillBubble(p, size, 8, color(Brand::cream, opaque ? 1 : 0.92));
        p.setFont(font);
        p.setPen(color(Brand::ink, 0.8));
        for (int i = 0; i < lines.size(); ++i) {
            p.drawText(QRectF(10, 4 + i * lineHeight, kMaxText, lineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
        }
    });
}

// The listening pill: the glyph breathing on a cream capsule (nothing without the glyph).
void paintWaveform(QPainter& p, QSvgRenderer* glyph, double scale) {
    if (!glyph) return;
    const QSizeF pill(27 + 20, 32 + 12);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), pill), pill.height() / 2, pill.height() / 2);
    p.fillPath(path, color(Brand::cream));
    p.save();
    p.translate(10 + 13.5, 6 + 16);
    p.scale(scale, scale);
    glyph->render(&p, QRectF(-13.5, -16, 27, 32));
    p.restore();
}

// An item of the frame: a sprite drawn under a transform at an opacity.
struct Item {
    const Sprite* sprite = nullptr;
    QTransform transform;  // from the sprite's view coordinates to the overlay's
    double opacity = 1;
};

double shown(double opacity, bool opaque) {
    return opaque ? (opacity >= 0.5 ? 1 : 0) : opacity;
}

}  // namespace

OverlayLayer OverlayPainter::render(const OverlayFrame& frame, bool opaque) {
    const std::string mode = opaque ? "o:" : "s:";
    auto& sprites = *sprites_;
    std::vector<Item> items;
    QTransform companion;  // the companion stack: scale and rotate about its centre, then place
    const QPointF centre(47 / 2.0, 44 / 2.0);
    companion.translate(frame.companionPosition.x, frame.companionPosition.y);
    companion.translate(centre.x(), centre.y());
    companion.rotateRadians(frame.rotation);
    companion.scale(frame.flightScale, frame.flightScale);
    companion.translate(-centre.x(), -centre.y());

    QRectF bounds;
    auto add = [&](const Sprite& s, QTransform local, double opacity) {
        opacity = shown(opacity, opaque);
        if (opacity <= 0 || s.image.isNull()) return;
        QTransform t = QTransform::fromTranslate(-s.anchor.x(), -s.anchor.y()) * local;
        items.push_back({&s, t, opacity});
        bounds |= t.mapRect(QRectF(QPointF(0, 0), s.image.deviceIndependentSize()));
    };

    double waveformOpacity = 0;
    if (frame.companionVisible) {
        QSvgRenderer* cursor = images_->image("cursor");
        add(sprites.get(mode + "arrow", [&] { return arrowSprite(cursor, !opaque, dpr_); }),
            companion, frame.arrowOpacity);
        if (images_->image("waveform")) waveformOpacity = shown(frame.waveformOpacity, opaque);
        if (waveformOpacity > 0) bounds |= companion.mapRect(QRectF(0, 0, 47, 44));
        if (frame.thinkingOpacity > 0) {
            const auto local =
                QTransform::fromTranslate(frame.thinkingOffset.x, frame.thinkingOffset.y) *
                companion;
            if (frame.streamingText.empty()) {
                add(sprites.get(mode + "thinking",
                                [&] {
                                    return dotPillSprite(texts::thinking, color(Brand::barOrange),
                                                         10, opaque ? nullptr : &kBubbleShadow,
                                                         dpr_);
                                }),
                    local, frame.thinkingOpacity);
            } else {
                const auto text = ViewLayout::streamedTextShown(frame.streamingText);
                add(sprites.get(
                        mode + "stream:" + text,
                        [&] { return streamedSprite(QString::fromStdString(text), opaque, dpr_); }),
                    local, frame.thinkingOpacity);
            }
        }
        if (frame.captionOpacity > 0) {
            const Sprite& s = sprites.get(mode + "caption:" + frame.caption, [&] {
                return captionSprite(QString::fromStdString(frame.caption), !opaque, dpr_);
            });
            // Grows from its centre while it appears.
            const QPointF c(s.size.width() / 2, s.size.height() / 2);
            QTransform local;
            local.translate(frame.captionOffset.x + c.x(), frame.captionOffset.y + c.y());
            local.scale(frame.captionScale, frame.captionScale);
            local.translate(-c.x(), -c.y());
            add(s, local * companion, frame.captionOpacity);
        }
    }
    if (frame.messageOpacity > 0 && !frame.messageText.empty()) {
        const auto text = QString::fromStdString(frame.messageText);
        const Sprite& s =
            frame.messageIsError
                ? sprites.get(mode + "error:" + frame.messageText,
                              [&] { return dotPillSprite(text, kSystemGray, 8, nullptr, dpr_); })
                : sprites.get(mode + "message:" + frame.messageText,
                              [&] { return captionSprite(text, !opaque, dpr_); });
        add(s, QTransform::fromTranslate(frame.messagePosition.x, frame.messagePosition.y),
            frame.messageOpacity);
    }

    if (bounds.isEmpty()) return {};
    const QRect area = bounds.toAlignedRect().adjusted(-1, -1, 1, 1);
    OverlayLayer layer{QImage(area.size() * dpr_, QImage::Format_ARGB32_Premultiplied),
                       area.topLeft()};
    layer.image.setDevicePixelRatio(dpr_);
    layer.image.fill(Qt::transparent);
    QPainter p(&layer.image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.translate(-area.topLeft());
    // Bottom to top: arrow, listening glyph, attachments, then the overlay's message.
    bool waveformDrawn = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        p.setTransform(items[i].transform * QTransform::fromTranslate(-area.x(), -area.y()));
        p.setOpacity(items[i].opacity);
        p.drawImage(0, 0, items[i].sprite->image);
        if (i == 0 && waveformOpacity > 0 && !waveformDrawn) {
            p.setTransform(companion * QTransform::fromTranslate(-area.x(), -area.y()));
            p.setOpacity(waveformOpacity);
            paintWaveform(p, images_->image("waveform"), frame.waveformScale);
            waveformDrawn = true;
        }
    }
    if (waveformOpacity > 0 && !waveformDrawn) {
        p.setTransform(companion * QTransform::fromTranslate(-area.x(), -area.y()));
        p.setOpacity(waveformOpacity);
        paintWaveform(p, images_->image("waveform"), frame.waveformScale);
    }
    return layer;
}

QImage OverlayPainter::renderFull(const OverlayFrame& frame, QSize size) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const OverlayLayer layer = render(frame, false);
    if (!layer.image.isNull()) {
        QPainter p(&out);
        p.drawImage(layer.origin, layer.image);
    }
    return out;
}

void OverlayPainter::paintFeedbackButtons(QPainter& p, const OverlayImages& images) {
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Two 24 x 24 buttons 8 apart, padded 8 across and 4 down: a 72 x 32 capsule, centred.
    const QRectF capsule(4, 2, 72, 32);
    QPainterPath path;
    path.addRoundedRect(capsule, 16, 16);
    p.fillPath(path, color(Brand::cream));
    if (auto* up = images.image("thumbs-up")) up->render(&p, QRectF(12, 6, 24, 24));
    if (auto* down = images.image("thumbs-down")) down->render(&p, QRectF(44, 6, 24, 24));
}

std::string OverlayPainter::feedbackAt(QPoint point) {
    if (point.y() < 0 || point.y() >= 36) return {};
    if (point.x() >= 0 && point.x() < 40) return "good";
    if (point.x() >= 40 && point.x() < 80) return "bad";
    return {};
}

}  // namespace nuvrel::qt
