// The Nuvrel application: a tray icon, the overlay, the hotkeys and the orchestrator on the
// Qt event loop over the real desktop.
#include <QApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/desktop/AppServices.h"
#include "app/desktop/PanelBackendAdapters.h"
#include "app/lifecycle/AppLifecycle.h"
#include "app/lifecycle/Autostart.h"
#include "app/lifecycle/CrashTrace.h"
#include "app/lifecycle/ShutdownSignals.h"
#include "app/lifecycle/SingleInstance.h"
#include "backend/SettingsManager.h"
#include "core/Log.h"
#include "core/TemporaryFiles.h"
#include "core/runtime/TrackedClock.h"
#include "nuvrel/Version.h"
#include "platform/linux/audio/PulseAudioInput.h"
#include "platform/linux/desktop/DesktopSession.h"
#include "platform/linux/desktop/OpenDesktop.h"
#include "platform/linux/desktop/ProcessMemory.h"
#include "platform/linux/permissions/LinuxPermissions.h"
#include "platform/linux/speech/SpeechEngineChoice.h"
#include "platform/linux/store/UserFolders.h"
#include "ui/qt/OverlayImages.h"
#include "ui/qt/QtMainQueue.h"
#include "ui/qt/QtOverlayWindows.h"
#ifdef NUVREL_HAVE_WAYLAND
#include "ui/layershell/LayerShellOverlayWindows.h"
#endif
#include "ui/qt/panel/TrayPanel.h"

namespace {

// The tray icon and its panel as the launch sequence drives them.
class DesktopPanel final : public nuvrel::StatusPanel {
  public:
    explicit DesktopPanel(nuvrel::qt::panel::TrayPanel::Services services)
        : tray_(std::move(services)) {}
    bool isShown() const override { return tray_.isOpen(); }
    void show() override { tray_.open(); }
    void close() override { tray_.close(); }

  private:
    nuvrel::qt::panel::TrayPanel tray_;
};

// "Start at login" writes an autostart entry that starts this very program.
nuvrel::AutostartEntry autostartEntry() {
    std::error_code ignored;
    const std::filesystem::path executable =
        std::filesystem::read_symlink("/proc/self/exe", ignored);
    return {
        [] { return nuvrel::Autostart::isEnabled(); },
        [executable](bool enabled, std::string& error) {
            if (enabled && executable.empty()) {
                error = "cannot tell where the program is installed";
                return false;
            }
            return nuvrel::Autostart::setEnabled(enabled, executable, error);
        },
    };
}

// Answered before anything needs a display, so that packaging tools and people on a console
// can ask.
// How long quitting waits for cancelled background work to return.
constexpr auto kQuitGrace = std::chrono::milliseconds(500);

constexpr const char* kUsage =
    "usage: nuvrel [--help | --version]\n"
    "\n"
    "Nuvrel runs in the tray of an X11 desktop session. Hold Control+Alt, ask out loud,\n"
    "release: it points at the answer. Control+Alt+Super switches the companion cursor,\n"
    "Alt+A act mode. Starting it again opens the running one's panel.\n"
    "\n"
    "  -h, --help     print this text\n"
    "      --version  print the version\n"
    "\n"
    "See nuvrel(1) and nuvrel-cli(1).\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const std::string option = argv[1];
        if (argc == 2 && option == "--version") {
            std::printf("nuvrel %s\n", nuvrel::kVersion);
            return 0;
        }
        if (argc == 2 && (option == "--help" || option == "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "nuvrel: unexpected argument %s (see nuvrel --help)\n", argv[1]);
        return 2;
    }
    nuvrel::keepFreedMemoryForReuse();
    // sway and other wlroots compositors run Wayland all through; every other desktop is
    // reached over X11.
    const bool nativeWayland = nuvrel::nativeWaylandDesktop(nuvrel::currentDesktop().kind);
    const char* display = std::getenv("DISPLAY");
    if (!nativeWayland && (!display || !*display)) {
        std::fprintf(
            stderr,
            "nuvrel: no X display (DISPLAY is not set); start it inside a desktop session\n");
        return 1;
    }

    nuvrel::SingleInstance instance;
    switch (instance.acquire()) {
        case nuvrel::SingleInstance::Outcome::notified:
            std::fprintf(stderr, "nuvrel: already running; its panel was asked to open\n");
            return 0;
        case nuvrel::SingleInstance::Outcome::failed:
            std::fprintf(stderr, "nuvrel: %s\n", instance.error().c_str());
            return 1;
        case nuvrel::SingleInstance::Outcome::primary:
            break;
    }
    // Only the running instance owns the marker of a run in progress.
    nuvrel::CrashTrace crashTrace(nuvrel::userFolder("XDG_STATE_HOME", ".local/state") / "nuvrel");

    // The overlay is drawn on X11 (on wlroots compositors by our own layer-shell client); the tray
    // and panel follow the session's platform.
    qputenv("QT_QPA_PLATFORM", nativeWayland ? "wayland" : "xcb");
    std::string error;
    auto desktop = nuvrel::openDesktop(error);
    if (!desktop) {
        std::fprintf(stderr, "nuvrel: cannot reach the desktop: %s\n", error.c_str());
        return 1;
    }

    auto windowStacking = nuvrel::openWindowStacking(error);
    if (!windowStacking) {
        std::fprintf(stderr, "nuvrel: cannot reach the desktop: %s\n", error.c_str());
        return 1;
    }
    auto pointerPresses = nuvrel::openPointerPresses();

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nuvrel"));
    QApplication::setDesktopFileName(QStringLiteral("nuvrel"));
    QApplication::setQuitOnLastWindowClosed(false);

    nuvrel::ShutdownSignals shutdownSignals;
    QSocketNotifier signalNotifier(shutdownSignals.fd(), QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &application,
                     [&shutdownSignals] {
                         shutdownSignals.take();
                         QApplication::quit();
                     });

    // A folder of this run only, for the recorder's and the transcriber's files; removed at
    // exit with whatever a cancelled task left in it.
    std::unique_ptr<nuvrel::ScratchFolder> runFolder;
    try {
        runFolder = std::make_unique<nuvrel::ScratchFolder>("nuvrel-run");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nuvrel: %s\n", e.what());
        return 1;
    }
    // Starts every background worker of the run, and knows which have not returned.
    nuvrel::TrackedClock clock;
    nuvrel::qt::QtMainQueue mainQueue(clock);
    auto eventTap = nuvrel::openEventTap(mainQueue, desktop.get());
    if (!eventTap) {
        std::fprintf(stderr, "nuvrel: cannot watch the keyboard (see the log)\n");
        return 1;
    }
    nuvrel::PulseAudioInput audioInput;

    std::unique_ptr<nuvrel::qt::QtOverlayWindows> overlayWindows;
#ifdef NUVREL_HAVE_WAYLAND
    // On wlroots compositors the overlay and feedback buttons are layer-shell surfaces of our own.
    std::unique_ptr<nuvrel::qt::LayerShellOverlayWindows> layerOverlay;
    if (nativeWayland) {
        layerOverlay = nuvrel::qt::LayerShellOverlayWindows::open(
            mainQueue, nuvrel::qt::OverlayImages::shared(), error);
        if (!layerOverlay) {
            std::fprintf(stderr, "nuvrel: cannot show the overlay: %s\n", error.c_str());
            return 1;
        }
    }
#endif
    auto lifecycle = std::make_unique<nuvrel::AppLifecycle>(nuvrel::AppLifecycle::Parts{
        *desktop,
        *eventTap,
        audioInput,
        mainQueue,
        runFolder->path(),
        [](nuvrel::AppServices& services) {
            return nuvrel::makeSpeechEngineProvider(services.transport());
        },
        [] { return std::make_shared<nuvrel::LinuxPermissions>(); },
    });

    QSocketNotifier instanceNotifier(instance.socketFd(), QSocketNotifier::Read);
    QObject::connect(&instanceNotifier, &QSocketNotifier::activated, &application,
                     [&instance, &lifecycle] {
                         instance.serve([&lifecycle](const nuvrel::SingleInstance::Request& r) {
                             if (r.verb) {
                                 lifecycle->control(*r.verb);
                             } else {
                                 lifecycle->openPanel();
                             }
                         });
                     });

    lifecycle->start(
        [&mainQueue, &desktop,
         &pointerPresses](nuvrel::AppLifecycle& owner) -> std::unique_ptr<nuvrel::StatusPanel> {
            return std::make_unique<DesktopPanel>(nuvrel::qt::panel::TrayPanel::Services{
                .mainQueue = mainQueue,
                .settings = nuvrel::SettingsManager::sharedPointer(),
                .transcriber = owner.transcriberPointer(),
                .backend = nuvrel::panelBackend(owner.supabaseLoggerPointer(), owner.transport()),
                .permissionGuide = owner.permissionGuidePointer(),
                .makeUpdater = [&owner] { return owner.makeUpdater(); },
                .openURL =
                    [&desktop](const std::string& url) {
                        return desktop->workspace().openURL(url);
                    },
                .onSetupComplete = [&owner] { owner.handleSetupComplete(); },
                .onQuit = [] { QApplication::quit(); },
                .autostart = autostartEntry(),
                .captures = &desktop->windowSystem(),
                .pointerPresses = pointerPresses.get(),
            });
        },
        [&]() -> nuvrel::OverlayWindowPort& {
#ifdef NUVREL_HAVE_WAYLAND
            if (layerOverlay) {
                // Captures close the surfaces around each picture (they are not windows a
                // capture can leave out).
                layerOverlay->excludeFromCaptures(desktop->windowSystem());
                return *layerOverlay;
            }
#endif
            overlayWindows = std::make_unique<nuvrel::qt::QtOverlayWindows>(
                mainQueue, nuvrel::qt::OverlayImages::shared(), *windowStacking);
            // Every capture (the press-time window, the request's display, each act-loop step
            // and its change fingerprint) reads the desktop's window system: our overlay and
            // feedback buttons leave it before the first one is taken.
            overlayWindows->excludeFromCaptures(desktop->windowSystem());
            return *overlayWindows;
        });
    // Held here so the windows' subscriptions end on a living manager at exit.
    auto overlayManager = lifecycle->overlayManager();
    if (overlayWindows) overlayWindows->bind(*overlayManager);
#ifdef NUVREL_HAVE_WAYLAND
    if (layerOverlay) layerOverlay->bind(*overlayManager);
#endif

    const int status = QApplication::exec();
    // Cancelled work returns within moments; a worker stuck in a hung application's reply
    // must not hold the quit, nor find the queue and services it uses gone.
    lifecycle->shutdown();
    if (!clock.waitForWorkers(kQuitGrace)) {
        nuvrel::nvLog(nuvrel::LogLevel::info, nuvrel::LogCategory::app,
                      "%zu background task(s) still running at quit; not waiting for them",
                      clock.runningWorkers());
        // Only what outlives the process is put in order; every store has already written
        // its data, as it would for a kill.
        runFolder.reset();
        instance.release();
        crashTrace.endInOrder();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    lifecycle.reset();
    overlayWindows.reset();
#ifdef NUVREL_HAVE_WAYLAND
    layerOverlay.reset();
#endif
    overlayManager.reset();
    return status;
}
