// The overlay as the app runs it, for CPU measurements: the Qt main queue, the real window
// system, the overlay and companion models and the Qt windows bound to them. With "on" the
// companion is switched on and trails the pointer; with "off" nothing is shown. Prints "ready"
// once running; ends on SIGTERM.
#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/linux/desktop/OpenDesktop.h"
#include "ui/OverlayManager.h"
#include "ui/qt/QtMainQueue.h"
#include "ui/qt/QtOverlayWindows.h"

int main(int argc, char** argv) {
    const bool companionOn = argc > 1 && std::strcmp(argv[1], "on") == 0;
    QApplication app(argc, argv);
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    std::string error;
    auto desktop = nuvrel::openDesktop(error);
    if (!desktop) {
        std::fprintf(stderr, "overlay bench: %s\n", error.c_str());
        return 1;
    }
    auto stacking = nuvrel::openWindowStacking(error);
    if (!stacking) {
        std::fprintf(stderr, "overlay bench: %s\n", error.c_str());
        return 1;
    }
    nuvrel::qt::QtMainQueue queue;
    nuvrel::qt::QtOverlayWindows windows(queue, nuvrel::qt::OverlayImages::shared(), *stacking);
    auto manager = nuvrel::OverlayManager::create(queue, desktop->windowSystem(),
                                                  desktop->workspace(), windows);
    windows.bind(*manager);
    if (companionOn) {
        manager->companionManager().toggle();
        manager->refreshActiveScreen();
        manager->orderOverlayFront();
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
