// Whether snapping the model's point to an element beats the raw box in a browser page, on the
// frontmost window's own tree (bench/apps/run.sh drives it with local pages in front).
//
//   nuvrel_snap_bench PAGE [SEED]
//
// The targets are the page's interactive elements (inside the largest web area). For each one
// it places points as a model's would fall: the target's centre plus an offset of up to the
// target's size in each direction ("near": the point still inside the target; "off": outside
// it), and points 30-45 % of the way towards the nearest other target ("between"). Each point
// is placed by the raw 40 x 20 box the browser rule uses and by snapping (60 and 80 points),
// with no caption, a caption that names the target and one that quotes its label. A placement hits
// when the centre of its box, where a click lands, lies inside the target; it is wrong when it lies
// in another interactive element instead. Prints one line per placement and band.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/linux/desktop/OpenDesktop.h"
#include "reasoning/ReasoningRouter.h"
#include "screen/AccessibilityExtractor.h"

using namespace nuvrel;

namespace {

struct Probe {
    std::size_t target;
    Point point;
    const char* band;
};

struct Tally {
    int points = 0, hits = 0, wrong = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PAGE [SEED]\n", argv[0]);
        return 2;
    }
    const std::string page = argv[1];
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::stoul(argv[2])) : 1u;
    std::string error;
    auto desktop = openDesktop(error);
    if (!desktop) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const auto elements =
        AccessibilityExtractor::extractElements(desktop->accessibility(), desktop->workspace());
    const AXElementInfo* web = nullptr;
    for (const auto& e : elements) {
        if (e.role == RoleKind::webArea &&
            (!web || e.frame.width * e.frame.height > web->frame.width * web->frame.height))
            web = &e;
    }
    if (!web) {
        std::printf("%s: no web area among %zu elements\n", page.c_str(), elements.size());
        return 0;
    }
    std::vector<AXElementInfo> targets;
    for (const auto& e : AccessibilityExtractor::filterInteractive(elements)) {
        const bool inside =
            e.frame.minX() >= web->frame.minX() && e.frame.maxX() <= web->frame.maxX() &&
            e.frame.minY() >= web->frame.minY() && e.frame.maxY() <= web->frame.maxY();
        if (inside && e.frame.width >= 4 && e.frame.height >= 4 && e.role != RoleKind::webArea)
            targets.push_back(e);
    }
    if (targets.size() < 2) {
        std::printf("%s: %zu targets in the page (%zu elements)\n", page.c_str(), targets.size(),
                    elements.size());
        return 0;
    }

    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Probe> probes;
    for (std::size_t t = 0; t < targets.size(); ++t) {
        const Rect& f = targets[t].frame;
        for (int k = 0; k < 12; ++k) {
            const Point p{f.midX() + unit(random) * f.width, f.midY() + unit(random) * f.height};
            probes.push_back({t, p, f.contains(p) ? "near" : "off"});
        }
        std::size_t nearest = t;
        double best = 1e18;
        for (std::size_t o = 0; o < targets.size(); ++o) {
            const Rect& g = targets[o].frame;
            const double d = std::hypot(g.midX() - f.midX(), g.midY() - f.midY());
            if (o != t && d < best && !(g == f)) {
                best = d;
                nearest = o;
            }
        }
        if (nearest == t) continue;
        const Rect& g = targets[nearest].frame;
        for (double share : {0.30, 0.38, 0.45}) {
            probes.push_back({t,
                              {f.midX() + (g.midX() - f.midX()) * share,
                               f.midY() + (g.midY() - f.midY()) * share},
                              "between"});
        }
    }

    const char* bands[] = {"near", "off", "between", "all"};
    // The caption as the model writes it: none (a workflow step), naming the target, or quoting
    // its label (the point then keeps its place; only the box takes the element's size).
    enum class Caption { none, named, quoted };
    struct Placement {
        const char* name;
        double threshold;  // 0: the raw box
        Caption caption;
    };
    const Placement placements[] = {{"raw box", 0, Caption::none},
                                    {"snap 60, no caption", 60, Caption::none},
                                    {"snap 60, caption names", 60, Caption::named},
                                    {"snap 60, caption quotes", 60, Caption::quoted},
                                    {"snap 80, caption names", 80, Caption::named}};
    std::printf("%s: %zu elements, %zu targets, %zu points\n", page.c_str(), elements.size(),
                targets.size(), probes.size());
    for (const auto& placement : placements) {
        Tally tally[4];
        for (const auto& probe : probes) {
            const AXElementInfo& target = targets[probe.target];
            Rect box{probe.point.x - 20, probe.point.y - 10, 40, 20};
            if (placement.threshold > 0) {
                const std::string caption =
                    placement.caption == Caption::named    ? "Click " + target.label
                    : placement.caption == Caption::quoted ? "Click '" + target.label + "'"
                                                           : std::string();
                box = ReasoningRouter::snapToAXElement(probe.point, caption, elements,
                                                       placement.threshold)
                          .rect;
            }
            const Point click = box.center();
            const bool hit = target.frame.contains(click);
            bool wrong = false;
            if (!hit) {
                for (const auto& other : targets) {
                    if (other.frame.contains(click)) wrong = true;
                }
            }
            for (int b = 0; b < 4; ++b) {
                if (b < 3 && std::string(bands[b]) != probe.band) continue;
                ++tally[b].points;
                tally[b].hits += hit;
                tally[b].wrong += wrong;
            }
        }
        std::printf("  %-24s", placement.name);
        for (int b = 0; b < 4; ++b) {
            const Tally& t = tally[b];
            if (t.points == 0) {
                std::printf("  %s -", bands[b]);
                continue;
            }
            std::printf("  %s %3.0f%% hit %3.0f%% wrong (%d)", bands[b], 100.0 * t.hits / t.points,
                        100.0 * t.wrong / t.points, t.points);
        }
        std::printf("\n");
    }
    return 0;
}
