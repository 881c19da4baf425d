#include "ui/qt/QtOverlayWindows.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "platform/WindowSystemPort.h"
#include "ui/OverlayManager.h"
#include "ui/qt/FeedbackWindow.h"
#include "ui/qt/OverlaySceneSource.h"
#include "ui/qt/OverlayWidget.h"

namespace nuvrel::qt {

namespace {

// A global frame as Qt's global geometry: the same space, in whole pixels.
QRect toQRect(const Rect& frame) {
    return QRect(int(std::lround(frame.x)), int(std::lround(frame.y)),
                 int(std::lround(frame.width)), int(std::lround(frame.height)));
}

}  // namespace

QtOverlayWindows::QtOverlayWindows(MainQueue& queue, std::shared_ptr<const OverlayImages> images,
                                   WindowStackingPort& stacking)
    : queue_(queue),
      images_(std::move(images)),
      stacking_(stacking),
      animator_(queue, [this](const OverlayFrame& frame) {
          if (overlay_) overlay_->showFrame(frame);
      }) {}

QtOverlayWindows::~QtOverlayWindows() {
    if (overlay_) setExcluded(overlay_->winId(), false);
    if (feedback_) setExcluded(feedback_->winId(), false);
}

void QtOverlayWindows::excludeFromCaptures(WindowSystemPort& captures) {
    captures_ = &captures;
    if (overlay_) setExcluded(overlay_->winId(), true);
    if (feedback_) setExcluded(feedback_->winId(), true);
}

void QtOverlayWindows::setExcluded(unsigned long window, bool excluded) {
    if (captures_ && window) captures_->excludeFromCaptures(std::uint32_t(window), excluded);
}

void QtOverlayWindows::createOverlay(const Rect& frame) {
    if (overlay_) setExcluded(overlay_->winId(), false);
    overlay_ =
        std::make_unique<OverlayWidget>(images_, [this] { return stacking_.compositorRunning(); });
    setExcluded(overlay_->winId(), true);  // makes the native window now, before any capture
    overlay_->setGeometry(toQRect(frame));
    overlay_->showFrame(animator_.frame());
    // Our own raises must not trigger another one.
    restacking_ = stacking_.observeRestacking(queue_, [this](std::uint32_t window) {
        const bool own = (overlay_ && overlay_->internalWinId() == window) ||
                         (feedback_ && feedback_->internalWinId() == window);
        if (!own) raiseAbove();
    });
}

void QtOverlayWindows::setOverlayFrame(const Rect& frame) {
    if (overlay_) overlay_->setGeometry(toQRect(frame));
}

void QtOverlayWindows::orderOverlayFront() {
    if (overlay_) overlay_->setOrderedFront(true);
    if (feedback_) feedback_->raise();
}

void QtOverlayWindows::orderOverlayOut() {
    if (overlay_) overlay_->setOrderedFront(false);
}

void QtOverlayWindows::showFeedbackWindow(const Rect& frame,
                                          std::function<void(const std::string&)> onTap) {
    if (feedback_) setExcluded(feedback_->winId(), false);
    feedback_ =
        std::make_unique<FeedbackWindow>(images_, stacking_.compositorRunning(), std::move(onTap));
    setExcluded(feedback_->winId(), true);
    feedback_->move(toQRect(frame).topLeft());
    feedback_->show();
    feedback_->raise();
}

void QtOverlayWindows::closeFeedbackWindow() {
    if (!feedback_) return;
    setExcluded(feedback_->winId(), false);
    feedback_->hide();
    // The window may be closing from within its own click handler.
    feedback_.release()->deleteLater();
}

void QtOverlayWindows::raiseAbove() {
    // Several windows may appear at once; one raise after them is enough.
    if (raisePending_) return;
    raisePending_ = true;
    queue_.post([this] {
        raisePending_ = false;
        if (overlay_ && overlay_->isVisible()) overlay_->raise();
        if (feedback_ && feedback_->isVisible()) feedback_->raise();
    });
}

void QtOverlayWindows::bind(OverlayManager& manager) {
    manager_ = &manager;
    subscriptions_.clear();
    subscriptions_ = observeOverlayScene(manager, [this] { sceneChanged(); });
    sceneChanged();
}

void QtOverlayWindows::sceneChanged() {
    if (!manager_) return;
    Size mainScreen = ViewLayout::kFallbackScreen;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        mainScreen = {double(primary->geometry().width()), double(primary->geometry().height())};
    }
    animator_.setScene(overlaySceneOf(*manager_, mainScreen));
}

}  // namespace nuvrel::qt
