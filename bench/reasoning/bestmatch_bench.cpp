// bestMatch runs once per streamed caption delta over up to 400 elements; this measures one
// such pass with a typical caption against a realistic mix of roles and labels.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "reasoning/ElementMatcher.h"

namespace {

std::vector<nuvrel::AXElementInfo> makeElements() {
    const std::vector<std::string> roles = {
        "AXButton", "AXStaticText", "AXMenuItem", "AXTextField",   "AXLink",
        "AXGroup",  "AXCheckBox",   "AXTab",      "AXMenuBarItem", "AXImage"};
    const std::vector<std::string> words = {
        "Open",   "Recent", "Document", "Settings", "Export", "Print",   "Preview", "Share",
        "Format", "Insert", "Table",    "Window",   "Help",   "Search",  "Replace", "Font",
        "Bold",   "Italic", "Zoom",     "Layout",   "Page",   "Margins", "Review",  "Übersicht"};
    std::vector<nuvrel::AXElementInfo> elements;
    for (int i = 0; i < 400; ++i) {
        nuvrel::AXElementInfo e;
        e.index = i;
        e.role = nuvrel::ElementRole::fromWire(roles[i % roles.size()]);
        const int n = 1 + i % 4;
        for (int w = 0; w < n; ++w) {
            if (w > 0) e.label += ' ';
            e.label += words[(i * 7 + w * 5) % words.size()];
        }
        e.frame = {double(i % 40) * 30, double(i / 40) * 24, 80, 20};
        elements.push_back(std::move(e));
    }
    return elements;
}

void BM_BestMatch400(benchmark::State& state) {
    const auto elements = makeElements();
    const std::string caption =
        "Click the 'Export as PDF' button in the File menu to save a copy of your document";
    for (auto _ : state) {
        benchmark::DoNotOptimize(nuvrel::ElementMatcher::bestMatch(caption, elements));
    }
}
BENCHMARK(BM_BestMatch400)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
