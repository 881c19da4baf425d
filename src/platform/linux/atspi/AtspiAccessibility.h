#pragma once
// AccessibilityPort over AT-SPI 2. applicationElement() reads the application's whole visible
// tree in bulk (see AtspiTreeReader) and the returned element carries that snapshot; every
// attribute read is then answered from it without touching the bus.
//
// It talks only to the frontmost application's process (and, through readBackgroundApplication,
// to others whose windows a picture shows, for their password fields), and a batch that stalls
// for 250 ms ends the read with the elements whose replies came (none when the application froze
// before the read): a frozen application costs a caller one stall, and for two seconds after that
// it is not asked again.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/AccessibilityPort.h"
#include "platform/linux/atspi/AtspiBus.h"
#include "platform/linux/atspi/AtspiGtk4.h"
#include "platform/linux/atspi/AtspiSnapshot.h"
#include "platform/linux/atspi/AtspiTreeReader.h"

namespace nuvrel::atspi {

class AtspiAccessibility final : public AccessibilityPort {
  public:
    // What the window manager says about the active window (absent without a window manager).
    using ActiveWindowSource = std::function<std::optional<ActiveWindowHints>()>;
    // Where the window system has the windows of a process (toolkits that report extents
    // relative to the window need it).
    using WindowPlacementSource = std::function<std::vector<WindowPlacement>(std::int64_t pid)>;

    // Null with `error` set when the accessibility bus cannot be reached. With
    // `placesEveryToolkit` (a Wayland desktop) the placements place every toolkit's windows
    // that they mark window-relative, not only GTK 4's.
    static std::unique_ptr<AtspiAccessibility> connect(std::string& error,
                                                       ActiveWindowSource activeWindow = {},
                                                       TreeLimits limits = {},
                                                       WindowPlacementSource placements = {},
                                                       bool placesEveryToolkit = false);

    bool isProcessTrusted() override;
    AXElement applicationElement(std::int64_t pid) override;
    AXTreeRead readApplication(std::int64_t pid) override;
    // Over the bus, with the same limits and the same pause for an application that froze.
    AXTreeRead readBackgroundApplication(std::int64_t pid) override;
    std::optional<AccessibleNode> readNode(const AXElement& element) override;

    struct ReadStats {
        bool usedCache = false;
        int rounds = 0;
        std::size_t elements = 0;
    };
    ReadStats lastRead() const;

    static constexpr std::chrono::seconds kFrozenBackoff{2};

  private:
    AtspiAccessibility(std::unique_ptr<AtspiBus> bus, ActiveWindowSource activeWindow,
                       TreeLimits limits, WindowPlacementSource placements, bool placesEveryToolkit)
        : bus_(std::move(bus)),
          activeWindow_(std::move(activeWindow)),
          placements_(std::move(placements)),
          placesEveryToolkit_(placesEveryToolkit),
          limits_(limits) {}
    std::function<std::vector<WindowPlacement>()> placementsOf(std::int64_t pid) const {
        if (!placements_) return {};
        return [this, pid] { return placements_(pid); };
    }
    std::optional<std::string> busNameOfLocked(std::int64_t pid);
    // A new connection once the accessibility bus has restarted; false while there is none.
    bool reconnectLocked();
    // Where to read `pid`: its bus name, reconnecting once when the bus has gone. Absent with
    // `why` set while the application is in its backoff after it stopped answering; absent
    // with `why` empty when it offers no tree at all.
    std::optional<std::string> readableBusNameLocked(std::int64_t pid,
                                                     std::chrono::steady_clock::time_point now,
                                                     std::optional<std::string>& why);
    // The application stopped answering: it is skipped for kFrozenBackoff, and the log says so.
    void backOffLocked(std::int64_t pid, std::chrono::steady_clock::time_point now);

    mutable std::mutex mutex_;
    std::unique_ptr<AtspiBus> bus_;
    ActiveWindowSource activeWindow_;
    WindowPlacementSource placements_;
    bool placesEveryToolkit_ = false;
    TreeLimits limits_;
    // The frontmost application's peer connection when it offers one, else the bus; null
    // when the application does not answer.
    AtspiBus* connectionForLocked(const std::string& busName, std::int64_t pid);
    std::string peerOwner_;
    std::unique_ptr<AtspiBus> peer_;
    std::map<std::int64_t, std::chrono::steady_clock::time_point> frozenUntil_;
    ReadStats lastRead_;
};

}  // namespace nuvrel::atspi
