// Figures for the Linux adapters, one measurement per invocation (bench/linux/run.sh drives it):
//
//   nuvrel_linux_bench snapshot PID RUNS  median ms of one tree snapshot of PID plus reading
//                                         every attribute the extractor reads, walked like it
//   nuvrel_linux_bench capture RUNS       median ms of active-window capture + JPEG (q85)
//
// Prints one line: "<what> median_ms=<x> elements=<n>".

#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/desktop/OpenDesktop.h"

using namespace nuvrel;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int walk(AccessibilityPort& ax, const AXElement& e, int depth) {
    if (depth > 24) return 0;
    auto node = ax.readNode(e);
    int n = 1;
    if (!node) return n;
    for (const auto& c : node->children) n += walk(ax, c, depth + 1);
    return n;
}

template <class F>
double timed(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s snapshot PID RUNS | capture RUNS\n", argv[0]);
        return 2;
    }
    std::string error;
    auto desktop = openDesktop(error);
    if (!desktop) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string mode = argv[1];
    std::vector<double> times;
    int elements = 0;
    if (mode == "snapshot" && argc >= 4) {
        const long long pid = std::stoll(argv[2]);
        const int runs = std::stoi(argv[3]);
        auto& ax = desktop->accessibility();
        for (int i = 0; i < runs; ++i) {
            times.push_back(timed([&] { elements = walk(ax, ax.applicationElement(pid), 0); }));
        }
        std::printf("snapshot median_ms=%.2f elements=%d\n", median(times), elements);
        return elements > 1 ? 0 : 1;
    }
    if (mode == "capture") {
        const int runs = std::stoi(argv[2]);
        auto& ws = desktop->windowSystem();
        tjhandle jpeg = tjInitCompress();
        unsigned long bytes = 0;
        for (int i = 0; i < runs; ++i) {
            times.push_back(timed([&] {
                auto front = desktop->workspace().frontmostApplication();
                auto windows = ws.onScreenWindows();
                if (!front || !windows) return;
                for (const auto& w : *windows) {
                    if (w.ownerPid != front->pid || !w.bounds || !w.windowId) continue;
                    auto image = ws.windowImage(*w.windowId, *w.bounds);
                    if (!image) return;
                    unsigned char* out = nullptr;
                    bytes = 0;
                    tjCompress2(jpeg, image->rgba.data(), image->width, image->width * 4,
                                image->height, TJPF_RGBA, &out, &bytes, TJSAMP_420, 85, 0);
                    tjFree(out);
                    elements = image->width * image->height;
                    return;
                }
            }));
        }
        tjDestroy(jpeg);
        std::printf("capture median_ms=%.2f pixels=%d jpeg_bytes=%lu\n", median(times), elements,
                    bytes);
        return bytes > 0 ? 0 : 1;
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
