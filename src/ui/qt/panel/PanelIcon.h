#pragma once
// The application icon (resources/app/nuvrel.svg) and the tray icon, compiled in as Qt
// resources and rendered once per process.
// Without the artwork a drawn stand-in is used and the log says so.

#include <QIcon>
#include <QPixmap>

namespace nuvrel::qt::panel {

// The application icon, sharp at any size.
const QIcon& appIcon();
// The tray icon.
const QIcon& trayIcon();
// The header's 24 x 24 picture for the widget's device pixel ratio.
QPixmap headerIcon(double devicePixelRatio);

}  // namespace nuvrel::qt::panel
