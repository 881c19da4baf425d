#include "platform/linux/atspi/AtspiAccessibility.h"

#include "core/Log.h"
#include "platform/linux/atspi/AtspiAttributes.h"
#include "platform/linux/atspi/AtspiBackgroundRead.h"
#include "platform/linux/atspi/AtspiPlacement.h"
#include "platform/linux/atspi/AtspiReplies.h"

namespace nuvrel::atspi {

std::unique_ptr<AtspiAccessibility> AtspiAccessibility::connect(std::string& error,
                                                                ActiveWindowSource activeWindow,
                                                                TreeLimits limits,
                                                                WindowPlacementSource placements,
                                                                bool placesEveryToolkit) {
    auto bus = AtspiBus::connect(error);
    if (!bus) return nullptr;
    return std::unique_ptr<AtspiAccessibility>(
        new AtspiAccessibility(std::move(bus), std::move(activeWindow), limits,
                               std::move(placements), placesEveryToolkit));
}

bool AtspiAccessibility::isProcessTrusted() {
    // The Linux counterpart of the permission: applications export their trees only while the
    // session has assistive technologies switched on.
    std::lock_guard lock(mutex_);
    return bus_->accessibilityEnabled();
}

AtspiAccessibility::ReadStats AtspiAccessibility::lastRead() const {
    std::lock_guard lock(mutex_);
    return lastRead_;
}

std::optional<std::string> AtspiAccessibility::busNameOfLocked(std::int64_t pid) {
    // The registry lists every application; only the bus daemon is asked about them, never the
    // applications themselves.
    std::vector<BusCall> calls(1);
    calls[0] = {"org.a11y.atspi.Registry",
                "/org/a11y/atspi/accessible/root",
                "org.a11y.atspi.Accessible",
                "GetChildren",
                nullptr,
                nullptr};
    if (!bus_->callAll(calls, limits_.stall) || !succeeded(calls[0])) return std::nullopt;
    std::vector<std::string> names;
    for (auto& ref : readRefs(calls[0].reply.get())) {
        if (!ref.name.empty()) names.push_back(std::move(ref.name));
    }
    for (const auto& name : names) {
        if (bus_->pidOf(name, limits_.stall) == pid) return name;
    }
    return std::nullopt;
}

bool AtspiAccessibility::reconnectLocked() {
    std::string error;
    auto bus = AtspiBus::connect(error);
    if (!bus) {
        nvLog(LogLevel::warning, LogCategory::accessibility,
              "AX: the accessibility bus is gone: %s", error.c_str());
        return false;
    }
    // Everything learned on the old bus (names, peers, stalls) belongs to it.
    bus_ = std::move(bus);
    peerOwner_.clear();
    peer_.reset();
    frozenUntil_.clear();
    nvLog(LogLevel::info, LogCategory::accessibility, "AX: reconnected to the accessibility bus");
    return true;
}

AtspiBus* AtspiAccessibility::connectionForLocked(const std::string& busName, std::int64_t pid) {
    if (peerOwner_ == busName) return peer_ ? peer_.get() : bus_.get();
    peer_.reset();
    std::vector<BusCall> calls(1);
    calls[0] = {busName,
                "/org/a11y/atspi/accessible/root",
                "org.a11y.atspi.Application",
                "GetApplicationBusAddress",
                nullptr,
                nullptr};
    if (!bus_->callAll(calls, limits_.stall)) return nullptr;  // not answering
    peerOwner_ = busName;
    if (succeeded(calls[0])) {
        auto address = readString(calls[0].reply.get());
        if (address && !address->empty()) peer_ = AtspiBus::connectPeer(*address, pid);
    }
    return peer_ ? peer_.get() : bus_.get();
}

AXElement AtspiAccessibility::applicationElement(std::int64_t pid) {
    return readApplication(pid).application;
}

AXTreeRead AtspiAccessibility::readApplication(std::int64_t pid) {
    std::optional<ActiveWindowHints> hints;
    if (activeWindow_) hints = activeWindow_();
    // Only the frontmost application is read.
    if (hints && hints->pid != pid) return {{}, "the active window belongs to another process"};

    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    std::optional<std::string> why;
    const auto busName = readableBusNameLocked(pid, now, why);
    if (!busName) return {{}, std::move(why)};
    AtspiBus* connection = connectionForLocked(*busName, pid);
    std::vector<AtspiNode> nodes;
    AtspiTreeReader reader(connection ? *connection : *bus_, *busName, limits_);
    if (connection) nodes = reader.read();
    if (!connection || reader.stalled()) {
        backOffLocked(pid, now);
        peerOwner_.clear();  // reconnect afresh once it answers again
        peer_.reset();
    }
    std::optional<std::string> incomplete;
    if (!connection) {
        incomplete = "the application is not answering";
    } else if (reader.stalled()) {
        incomplete = "the application stopped answering during the read";
    } else {
        incomplete = reader.missed();
    }
    // An application that stopped in the middle of the read still gave the elements read
    // before: the caller works with those rather than with nothing.
    if (!nodes.empty()) {
        nodes = placeTree(std::move(nodes), reader.toolkit(), reader.toolkitVersion(),
                          placementsOf(pid), placesEveryToolkit_);
    }
    if (nodes.empty()) {
        if (!incomplete) incomplete = "the application gave no tree";
        return {{}, std::move(incomplete)};
    }
    auto snapshot = std::make_shared<AtspiSnapshot>();
    snapshot->toolkit = reader.toolkit();
    snapshot->toolkitVersion = reader.toolkitVersion();
    snapshot->pid = pid;
    snapshot->busName = *busName;
    snapshot->nodes = std::move(nodes);
    if (hints && hints->pid == pid) snapshot->activeWindow = hints;
    lastRead_ = {reader.usedCache(), reader.rounds(), snapshot->nodes.size()};
    return {elementOf(snapshot, 0), std::move(incomplete)};
}

AXTreeRead AtspiAccessibility::readBackgroundApplication(std::int64_t pid) {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    std::optional<std::string> why;
    const auto busName = readableBusNameLocked(pid, now, why);
    if (!busName) return {{}, std::move(why)};
    auto read =
        readBackground(*bus_, *busName, pid, limits_, placementsOf(pid), placesEveryToolkit_);
    if (read.stalled) backOffLocked(pid, now);
    return std::move(read.tree);
}

std::optional<std::string> AtspiAccessibility::readableBusNameLocked(
    std::int64_t pid, std::chrono::steady_clock::time_point now, std::optional<std::string>& why) {
    if (auto frozen = frozenUntil_.find(pid); frozen != frozenUntil_.end()) {
        if (now < frozen->second) {
            why = "the application stopped answering a moment ago";
            return std::nullopt;
        }
        frozenUntil_.erase(frozen);
    }
    auto busName = busNameOfLocked(pid);
    if (!busName && !bus_->isOpen() && reconnectLocked()) busName = busNameOfLocked(pid);
    return busName;
}

void AtspiAccessibility::backOffLocked(std::int64_t pid,
                                       std::chrono::steady_clock::time_point now) {
    frozenUntil_[pid] = now + kFrozenBackoff;
    nvLog(LogLevel::warning, LogCategory::accessibility,
          "AX: application %lld is not answering; skipping it for %lld s",
          static_cast<long long>(pid), static_cast<long long>(kFrozenBackoff.count()));
}

std::optional<AccessibleNode> AtspiAccessibility::readNode(const AXElement& element) {
    int index = 0;
    if (!snapshotOf(element, index)) return std::nullopt;
    auto snapshot = std::static_pointer_cast<const AtspiSnapshot>(element.context);
    return atspi::readNode(snapshot, index);
}

}  // namespace nuvrel::atspi
