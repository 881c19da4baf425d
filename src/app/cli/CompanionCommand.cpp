// nuvrel-cli companion path --from X,Y (--target X,Y | --pointer X,Y --return): flies the
// companion on a manual clock and main queue and prints every flight tick.
#include <iostream>
#include <optional>

#include "app/cli/Commands.h"
#include "app/cli/Json.h"
#include "app/cli/PointArgument.h"
#include "core/runtime/ManualMainQueue.h"
#include "platform/sim/SimWindowSystem.h"
#include "ui/CursorCompanionManager.h"

namespace nuvrel::cli {
namespace {

struct PathRequest {
    Point from;
    std::optional<Point> target;
    std::optional<Point> pointer;
};

nlohmann::json flightJson(ManualMainQueue& queue, ManualClock& clock,
                          CursorCompanionManager& companion) {
    const TimePoint started = clock.now();
    const Duration tick = CursorCompanionManager::tickDuration();
    nlohmann::json frames = nlohmann::json::array();
    // Every step moves the clock to the next tick's deadline, so each one runs exactly one
    // flight tick; the longest flight takes 85 ticks, the bound only guards the loop.
    for (int i = 0; i < 1000 && companion.isFlying(); ++i) {
        queue.advance(tick);
        frames.push_back({{"t", toSeconds(clock.now() - started)},
                          {"position", toJson(companion.cursorPosition.get())},
                          {"scale", companion.flightScale.get()},
                          {"rotation", companion.rotation.get()}});
    }
    return frames;
}

}  // namespace

int runCompanion(const std::vector<std::string>& args) {
    const Command& command = *findCommand("companion");
    if (args.empty() || args[0] != "path") return usageError(command, "expected 'path'");
    std::optional<Point> from;
    PathRequest request;
    bool returning = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--return") {
            returning = true;
            continue;
        }
        if (option != "--from" && option != "--target" && option != "--pointer") {
            return usageError(command, "unknown option " + option);
        }
        if (i + 1 >= args.size()) return usageError(command, "missing value after " + option);
        const auto point = parsePointArgument(args[++i]);
        if (!point) return usageError(command, option + " wants X,Y, got '" + args[i] + "'");
        if (option == "--from") from = point;
        if (option == "--target") request.target = point;
        if (option == "--pointer") request.pointer = point;
    }
    if (!from) return usageError(command, "--from is required");
    const bool toTarget = request.target && !request.pointer && !returning;
    const bool back = !request.target && request.pointer && returning;
    if (!toTarget && !back) {
        return usageError(command, "give either --target, or --pointer with --return");
    }

    ManualClock clock;
    ManualMainQueue queue(clock);
    SimWindowSystem windowSystem;
    // One screen at the origin, so view coordinates are global ones.
    constexpr double width = 1920, height = 1080;
    windowSystem.setScreens({{{0, 0, width, height}, {0, 0, width, height}, 1.0}});
    const Point pointer =
        request.pointer.value_or(Point{from->x - CursorCompanionManager::cursorOffset.x,
                                       from->y - CursorCompanionManager::cursorOffset.y});
    windowSystem.setPointerLocation(pointer);

    auto companion = CursorCompanionManager::create(queue, windowSystem);
    companion->toggle();
    companion->cursorPosition.set(*from);
    if (toTarget) {
        companion->navigateTo(*request.target, "");
    } else {
        companion->companionState.set(CompanionStates::Pointing{""});
        companion->returnToCursor();
    }
    nlohmann::json out = {{"duration", companion->flightDuration()},
                          {"start", toJson(companion->flightStart())},
                          {"end", toJson(companion->flightEnd())},
                          {"control", toJson(companion->flightControl())}};
    out["frames"] = flightJson(queue, clock, *companion);
    out["final_state"] = caseName(companion->companionState.get());
    std::cout << out.dump() << std::endl;
    return 0;
}

}  // namespace nuvrel::cli
