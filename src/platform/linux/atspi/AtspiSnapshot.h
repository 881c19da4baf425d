#pragma once
// One application's accessibility tree as read in bulk at one moment. Attribute reads are served
// from it, so the extractor's many reads cost no further round trips into the application.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nuvrel::atspi {

struct AtspiNode {
    std::string path;           // object path on the application's connection
    int parent = -1;            // index in the snapshot; -1 for the application
    std::vector<int> children;  // SHOWING children only, in the application's order
    int depth = 0;
    std::uint32_t role = 0;
    std::uint64_t states = 0;      // bit n = AtspiStateType n
    std::uint32_t interfaces = 0;  // Iface bits
    std::string name;
    std::string description;
    std::optional<int> childCount;  // as the application reported it
    // Screen extents as reported; sentinel values are kept and judged when read.
    std::optional<std::int32_t> x, y, width, height;
    std::optional<std::string> text;         // text fields and areas
    std::optional<double> value;             // Value.CurrentValue
    std::optional<std::string> placeholder;  // "placeholder-text" attribute
    // Paths of the elements this one controls (a tab's page); read only where a rule needs them.
    std::vector<std::string> controls;
};

// The window manager's view of the active window, when it belongs to this application.
struct ActiveWindowHints {
    std::int64_t pid = 0;
    bool modal = false;   // _NET_WM_STATE_MODAL
    bool dialog = false;  // _NET_WM_WINDOW_TYPE_DIALOG
    std::optional<std::string> title;
};

struct AtspiSnapshot {
    static constexpr std::uint32_t kMagic = 0x41545350;  // marks contexts made by this adapter
    std::uint32_t magic = kMagic;
    std::int64_t pid = 0;
    std::string busName;
    std::vector<AtspiNode> nodes;         // nodes[0] is the application
    std::string toolkit, toolkitVersion;  // as the application names them ("GTK", "4.8.3")
    std::optional<ActiveWindowHints> activeWindow;
};

}  // namespace nuvrel::atspi
