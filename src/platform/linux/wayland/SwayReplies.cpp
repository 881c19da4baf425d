#include "platform/linux/wayland/SwayReplies.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace nuvrel::sway {

namespace {

using Json = nlohmann::json;

std::optional<Json> parse(std::string_view text) {
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
}

std::string stringField(const Json& node, const char* key) {
    auto it = node.find(key);
    return it != node.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool boolField(const Json& node, const char* key) {
    auto it = node.find(key);
    return it != node.end() && it->is_boolean() && it->get<bool>();
}

std::optional<Rect> rectField(const Json& node, const char* key) {
    auto it = node.find(key);
    if (it == node.end() || !it->is_object()) return std::nullopt;
    Rect r;
    double* parts[] = {&r.x, &r.y, &r.width, &r.height};
    const char* names[] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        auto v = it->find(names[i]);
        if (v == it->end() || !v->is_number()) return std::nullopt;
        *parts[i] = v->get<double>();
    }
    if (r.width < 0 || r.height < 0) return std::nullopt;
    return r;
}

const Json* arrayField(const Json& node, const char* key) {
    auto it = node.find(key);
    return it != node.end() && it->is_array() ? &*it : nullptr;
}

// A view (a client window) rather than a container of others: sway gives views a pid.
bool isView(const Json& node) {
    return node.is_object() && node.contains("pid");
}

std::optional<SwayWindow> readView(const Json& node, bool floating, const std::string& output) {
    auto frame = rectField(node, "rect");
    auto inner = rectField(node, "window_rect");
    if (!frame || !inner) return std::nullopt;
    SwayWindow w;
    auto id = node.find("id");
    if (id != node.end() && id->is_number_integer()) w.id = id->get<std::int64_t>();
    auto pid = node.find("pid");
    if (pid != node.end() && pid->is_number_integer() && pid->get<std::int64_t>() > 0)
        w.pid = pid->get<std::int64_t>();
    w.xwayland = stringField(node, "shell") == "xwayland";
    w.appId = stringField(node, "app_id");
    auto props = node.find("window_properties");
    if (props != node.end() && props->is_object()) {
        if (w.appId.empty()) w.appId = stringField(*props, "class");
        w.dialog = w.xwayland && stringField(*props, "window_type") == "dialog";
    }
    w.title = stringField(node, "name");
    w.frame = *frame;
    w.content = {frame->x + inner->x, frame->y + inner->y, inner->width, inner->height};
    w.focused = boolField(node, "focused");
    w.floating = floating || stringField(node, "type") == "floating_con";
    auto mode = node.find("fullscreen_mode");
    w.fullscreen = mode != node.end() && mode->is_number_integer() && mode->get<int>() != 0;
    w.output = output;
    return w;
}

// The visible views under `node`, in tree order.
void collectViews(const Json& node, bool floating, const std::string& output,
                  std::vector<SwayWindow>& out, int depth = 0) {
    if (!node.is_object() || depth > 64) return;
    if (isView(node)) {
        if (!boolField(node, "visible")) return;
        if (auto w = readView(node, floating, output)) out.push_back(std::move(*w));
        return;
    }
    if (auto* children = arrayField(node, "nodes"))
        for (const auto& child : *children) collectViews(child, floating, output, out, depth + 1);
    if (auto* floats = arrayField(node, "floating_nodes"))
        for (const auto& child : *floats) collectViews(child, true, output, out, depth + 1);
}

// One workspace's windows front to back: the floating stack is drawn in array order, so its
// last entry is on top; tiled windows do not overlap each other.
void collectWorkspace(const Json& workspace, const std::string& output,
                      std::vector<SwayWindow>& out) {
    if (auto* floats = arrayField(workspace, "floating_nodes"))
        for (auto it = floats->rbegin(); it != floats->rend(); ++it)
            collectViews(*it, true, output, out);
    if (auto* tiled = arrayField(workspace, "nodes"))
        for (const auto& child : *tiled) collectViews(child, false, output, out);
}

std::optional<SwayScreen> readOutput(const Json& node) {
    if (!node.is_object()) return std::nullopt;
    auto active = node.find("active");
    if (active != node.end() && active->is_boolean() && !active->get<bool>()) return std::nullopt;
    auto frame = rectField(node, "rect");
    if (!frame || frame->width <= 0 || frame->height <= 0) return std::nullopt;
    SwayScreen s;
    s.name = stringField(node, "name");
    s.frame = *frame;
    s.usable = *frame;
    auto scale = node.find("scale");
    if (scale != node.end() && scale->is_number() && scale->get<double>() > 0)
        s.scale = scale->get<double>();
    s.focused = boolField(node, "focused");
    return s;
}

// The screen at the layout's origin first (the closest thing to a primary screen), the others
// in sway's order.
void orderScreens(std::vector<SwayScreen>& screens) {
    std::stable_partition(screens.begin(), screens.end(),
                          [](const SwayScreen& s) { return s.frame.x == 0 && s.frame.y == 0; });
}

}  // namespace

std::optional<SwayLayout> parseTree(std::string_view text) {
    auto root = parse(text);
    if (!root || !root->is_object()) return std::nullopt;
    SwayLayout layout;
    auto* outputs = arrayField(*root, "nodes");
    if (!outputs) return layout;
    for (const auto& output : *outputs) {
        // sway keeps its scratchpad on a hidden output named __i3.
        if (!output.is_object() || stringField(output, "type") != "output" ||
            stringField(output, "name") == "__i3")
            continue;
        auto screen = readOutput(output);
        if (!screen) continue;
        const std::string current = stringField(output, "current_workspace");
        if (auto* workspaces = arrayField(output, "nodes")) {
            for (const auto& ws : *workspaces) {
                if (!ws.is_object() || stringField(ws, "type") != "workspace") continue;
                collectWorkspace(ws, screen->name, layout.windows);
                if (stringField(ws, "name") == current)
                    if (auto area = rectField(ws, "rect"); area && area->width > 0)
                        screen->usable = *area;
            }
        }
        layout.screens.push_back(std::move(*screen));
    }
    // In the tree only the focused node itself says so; its screen is the focused one.
    for (const auto& w : layout.windows)
        if (w.focused)
            for (auto& s : layout.screens) s.focused = s.focused || s.name == w.output;
    // A fullscreen window covers everything else on its output.
    std::stable_partition(layout.windows.begin(), layout.windows.end(),
                          [](const SwayWindow& w) { return w.fullscreen; });
    orderScreens(layout.screens);
    return layout;
}

std::optional<std::vector<SwayScreen>> parseOutputs(std::string_view text) {
    auto root = parse(text);
    if (!root || !root->is_array()) return std::nullopt;
    std::vector<SwayScreen> screens;
    for (const auto& node : *root)
        if (auto s = readOutput(node)) screens.push_back(std::move(*s));
    orderScreens(screens);
    return screens;
}

std::optional<std::vector<CommandResult>> parseCommandReply(std::string_view text) {
    auto root = parse(text);
    if (!root || !root->is_array()) return std::nullopt;
    std::vector<CommandResult> results;
    for (const auto& node : *root) {
        if (!node.is_object()) return std::nullopt;
        results.push_back({boolField(node, "success"), stringField(node, "error")});
    }
    return results;
}

bool parseSuccess(std::string_view text) {
    auto root = parse(text);
    return root && root->is_object() && boolField(*root, "success");
}

std::optional<std::string> parseBindingCommand(std::string_view text) {
    auto root = parse(text);
    if (!root || !root->is_object()) return std::nullopt;
    auto binding = root->find("binding");
    if (binding == root->end() || !binding->is_object()) return std::nullopt;
    auto command = binding->find("command");
    if (command == binding->end() || !command->is_string()) return std::nullopt;
    return command->get<std::string>();
}

std::optional<WindowEvent> parseWindowEvent(std::string_view text) {
    auto root = parse(text);
    if (!root || !root->is_object()) return std::nullopt;
    WindowEvent event;
    event.change = stringField(*root, "change");
    if (event.change.empty()) return std::nullopt;
    auto container = root->find("container");
    if (container != root->end() && isView(*container))
        event.container = readView(*container, false, std::string());
    return event;
}

}  // namespace nuvrel::sway
