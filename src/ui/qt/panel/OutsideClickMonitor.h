#pragma once
// Every mouse button press anywhere on the X display, reported with the pointer's position:
// the panel closes when the user clicks outside it, whether on another application, the
// desktop or nothing at all. Raw XInput 2 events on a connection of its own, so no click is
// taken from the application that receives it. Lives while the panel is open.

#include <QPoint>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace nuvrel::qt::panel {

class OutsideClickMonitor {
  public:
    // `onPress` runs on the Qt thread for presses of the left, middle and right buttons (not
    // the wheel), with the pointer's global position in Qt's coordinates.
    explicit OutsideClickMonitor(std::function<void(QPoint)> onPress);
    ~OutsideClickMonitor();
    OutsideClickMonitor(const OutsideClickMonitor&) = delete;
    OutsideClickMonitor& operator=(const OutsideClickMonitor&) = delete;

    // False when the display or its XInput 2 extension could not be reached.
    bool isActive() const;

  private:
    void readEvents();

    struct Connection;
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(QPoint)> onPress_;
};

}  // namespace nuvrel::qt::panel
