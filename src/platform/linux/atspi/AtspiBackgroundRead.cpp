#include "platform/linux/atspi/AtspiBackgroundRead.h"

#include <memory>

#include "platform/linux/atspi/AtspiAttributes.h"
#include "platform/linux/atspi/AtspiPlacement.h"

namespace nuvrel::atspi {

BackgroundRead readBackground(AtspiBus& bus, const std::string& busName, std::int64_t pid,
                              const TreeLimits& limits,
                              const std::function<std::vector<WindowPlacement>()>& placements,
                              bool placesEveryToolkit) {
    BackgroundRead out;
    AtspiTreeReader reader(bus, busName, limits);
    auto nodes = reader.read();
    out.stalled = reader.stalled();
    auto& incomplete = out.tree.incomplete;
    incomplete =
        out.stalled
            ? std::optional<std::string>("the application stopped answering during the read")
            : reader.missed();
    if (!nodes.empty()) {
        nodes = placeTree(std::move(nodes), reader.toolkit(), reader.toolkitVersion(), placements,
                          placesEveryToolkit);
    }
    if (nodes.empty()) {
        if (!incomplete) incomplete = "the application gave no tree";
        return out;
    }
    auto snapshot = std::make_shared<AtspiSnapshot>();
    snapshot->toolkit = reader.toolkit();
    snapshot->toolkitVersion = reader.toolkitVersion();
    snapshot->pid = pid;
    snapshot->busName = busName;
    snapshot->nodes = std::move(nodes);
    out.tree.application = elementOf(snapshot, 0);
    return out;
}

}  // namespace nuvrel::atspi
