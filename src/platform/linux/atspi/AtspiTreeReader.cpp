#include "platform/linux/atspi/AtspiTreeReader.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/linux/atspi/AtspiConstants.h"
#include "platform/linux/atspi/AtspiRoleMap.h"

namespace nuvrel::atspi {
namespace {

constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

std::uint32_t interfaceBit(std::string_view name) {
    if (name == "org.a11y.atspi.Component") return Iface::component;
    if (name == "org.a11y.atspi.Text") return Iface::text;
    if (name == "org.a11y.atspi.Value") return Iface::value;
    if (name == "org.a11y.atspi.Action") return Iface::action;
    if (name == "org.a11y.atspi.EditableText") return Iface::editableText;
    return 0;
}

std::uint64_t readStates(sd_bus_message* m) {
    const void* data = nullptr;
    size_t size = 0;
    if (sd_bus_message_read_array(m, 'u', &data, &size) < 0 || size < 8) return 0;
    std::uint32_t words[2];
    std::memcpy(words, data, sizeof words);
    return words[0] | (std::uint64_t(words[1]) << 32);
}

std::uint32_t readInterfaces(sd_bus_message* m) {
    std::uint32_t bits = 0;
    if (sd_bus_message_enter_container(m, 'a', "s") <= 0) return 0;
    const char* name = nullptr;
    while (sd_bus_message_read(m, "s", &name) > 0) bits |= interfaceBit(name);
    sd_bus_message_exit_container(m);
    return bits;
}

std::vector<std::string> readRefs(sd_bus_message* m) {
    std::vector<std::string> paths;
    if (sd_bus_message_enter_container(m, 'a', "(so)") <= 0) return paths;
    const char *name = nullptr, *path = nullptr;
    while (sd_bus_message_read(m, "(so)", &name, &path) > 0) {
        if (path && std::strcmp(path, kNullPath) != 0) paths.emplace_back(path);
    }
    sd_bus_message_exit_container(m);
    return paths;
}

std::optional<std::string> readVariantString(sd_bus_message* m) {
    const char* s = nullptr;
    if (sd_bus_message_read(m, "v", "s", &s) <= 0 || !s) return std::nullopt;
    return std::string(s);
}

std::function<int(sd_bus_message*)> property(const char* interface, const char* name) {
    return [interface, name](sd_bus_message* m) {
        return sd_bus_message_append(m, "ss", interface, name);
    };
}

bool isTextField(std::uint32_t role) {
    return role == Role::entry || role == Role::text || role == Role::passwordText;
}

struct CacheItem {
    std::string path, parent;
    int indexInParent = 0;
    int childCount = 0;
    std::uint32_t interfaces = 0;
    std::string name, description;
    std::uint32_t role = 0;
    std::uint64_t states = 0;
};

// A Cache.GetItems reply as far as it was decoded: the application's own item, the SHOWING
// items under their parents (only those can be kept), and how many children of each parent the
// reply listed at all, hidden ones included.
struct CacheContents {
    std::optional<CacheItem> root;
    std::unordered_map<std::string, std::vector<CacheItem>> showingByParent;
    std::unordered_map<std::string, std::size_t> listedByParent;
    std::size_t decoded = 0;
};

// Cache.GetItems as GTK and Firefox answer it: a((so)(so)(so)iiassusau). Others (Qt 6.4 sends
// another signature with no items) count as no cache. Decoding stops after `maxItems` items:
// the rest of the reply is never read.
std::optional<CacheContents> parseCacheItems(sd_bus_message* m, std::size_t maxItems) {
    const char* signature = sd_bus_message_get_signature(m, 1);
    if (!signature || std::strcmp(signature, "a((so)(so)(so)iiassusau)") != 0) return std::nullopt;
    CacheContents contents;
    if (sd_bus_message_enter_container(m, 'a', "((so)(so)(so)iiassusau)") <= 0) return std::nullopt;
    while (contents.decoded < maxItems &&
           sd_bus_message_enter_container(m, 'r', "(so)(so)(so)iiassusau") > 0) {
        CacheItem item;
        const char *n1, *p1, *n2, *p2, *n3, *p3, *name, *description;
        if (sd_bus_message_read(m, "(so)(so)(so)ii", &n1, &p1, &n2, &p2, &n3, &p3,
                                &item.indexInParent, &item.childCount) <= 0) {
            return std::nullopt;
        }
        item.path = p1;
        item.parent = p3;
        item.interfaces = readInterfaces(m);
        if (sd_bus_message_read(m, "sus", &name, &item.role, &description) <= 0)
            return std::nullopt;
        item.states = readStates(m);
        sd_bus_message_exit_container(m);
        ++contents.decoded;
        ++contents.listedByParent[item.parent];
        if (item.path == kRootPath) {
            item.name = name;
            item.description = description;
            contents.root = std::move(item);
        } else if (State::has(item.states, State::showing)) {
            item.name = name;
            item.description = description;
            auto& kids = contents.showingByParent[item.parent];
            kids.push_back(std::move(item));
        }
    }
    return contents;
}

}  // namespace

AtspiTreeReader::AtspiTreeReader(AtspiBus& bus, std::string busName, TreeLimits limits)
    : bus_(bus), busName_(std::move(busName)), limits_(limits) {}

std::vector<AtspiNode> AtspiTreeReader::read() {
    std::vector<AtspiNode> nodes;
    std::vector<int> expand;
    rounds_ = 0;
    usedCache_ = false;
    stalled_ = false;
    cacheItemsDecoded_ = 0;
    seen_.clear();
    std::vector<BusCall> probe(1);
    probe[0] = {busName_, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems", nullptr,
                nullptr};
    ++rounds_;
    if (!bus_.callAll(probe, limits_.stall)) {
        stalled_ = true;
        return nodes;
    }
    if (succeeded(probe[0])) {
        auto contents = parseCacheItems(probe[0].reply.get(), limits_.maxCacheItems);
        if (contents) cacheItemsDecoded_ = contents->decoded;
        if (contents && contents->root) {
            usedCache_ = true;
            for (auto& [parent, kids] : contents->showingByParent) {
                std::stable_sort(kids.begin(), kids.end(), [](const auto& a, const auto& b) {
                    return a.indexInParent < b.indexInParent;
                });
            }
            // Breadth first through the cached tree, SHOWING elements only.
            auto add = [&](const CacheItem& item, int parent, int depth) {
                // An element met again further down would repeat its whole subtree.
                if (!seen_.insert(item.path).second) return;
                AtspiNode node;
                node.path = item.path;
                node.parent = parent;
                node.depth = depth;
                node.role = item.role;
                node.states = item.states;
                node.interfaces = item.interfaces;
                node.name = item.name;
                node.description = item.description;
                node.childCount = item.childCount;
                nodes.push_back(std::move(node));
                if (parent >= 0)
                    nodes[parent].children.push_back(static_cast<int>(nodes.size()) - 1);
            };
            add(*contents->root, -1, 0);
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                if (nodes[i].depth >= limits_.maxDepth) continue;
                const auto listed = contents->listedByParent.find(nodes[i].path);
                const std::size_t cached =
                    listed == contents->listedByParent.end() ? 0 : listed->second;
                if (nodes[i].childCount &&
                    static_cast<std::size_t>(*nodes[i].childCount) > cached) {
                    // The cache lacks some of its children (or they lie past what was
                    // decoded): ask the element itself.
                    expand.push_back(static_cast<int>(i));
                    continue;
                }
                const auto kids = contents->showingByParent.find(nodes[i].path);
                if (kids == contents->showingByParent.end()) continue;
                for (const CacheItem& kid : kids->second) {
                    if (nodes.size() >= limits_.maxNodes) break;
                    add(kid, static_cast<int>(i), nodes[i].depth + 1);
                }
            }
            std::vector<int> details(nodes.size());
            for (std::size_t i = 0; i < nodes.size(); ++i) details[i] = static_cast<int>(i);
            stalled_ = !walk(nodes, std::move(details), std::move(expand), {});
            return nodes;
        }
    }
    seen_.insert(kRootPath);
    stalled_ = !walk(nodes, {}, {}, {{kRootPath, -1, 0, 0}});
    return nodes;
}

bool AtspiTreeReader::walk(std::vector<AtspiNode>& nodes, std::vector<int> details,
                           std::vector<int> expand, std::vector<Candidate> candidates) {
    // Requests travel in rounds: the states of new candidates, the basic facts and children of
    // the SHOWING ones from the round before, and the details (extents, text, values) of the
    // elements kept the round before that.
    std::vector<Candidate> shown;
    while (!details.empty() || !expand.empty() || !candidates.empty() || !shown.empty()) {
        std::vector<BusCall> calls;
        struct DetailSlot {
            int node;
            char kind;  // e extents, t text, v value, a attributes
        };
        std::vector<DetailSlot> detailSlots;
        for (int i : details) {
            const AtspiNode& n = nodes[i];
            if (n.interfaces & Iface::component) {
                calls.push_back(
                    {busName_, n.path, "org.a11y.atspi.Component", "GetExtents",
                     [](sd_bus_message* m) { return sd_bus_message_append(m, "u", 0u); }, nullptr});
                detailSlots.push_back({i, 'e'});
            }
            if (readsText(n)) {
                calls.push_back(
                    {busName_, n.path, "org.a11y.atspi.Text", "GetText",
                     [](sd_bus_message* m) { return sd_bus_message_append(m, "ii", 0, -1); },
                     nullptr});
                detailSlots.push_back({i, 't'});
            } else if (n.interfaces & Iface::value) {
                calls.push_back({busName_, n.path, kProperties, "Get",
                                 property("org.a11y.atspi.Value", "CurrentValue"), nullptr});
                detailSlots.push_back({i, 'v'});
            }
            if (isTextField(n.role)) {
                calls.push_back({busName_, n.path, kAccessible, "GetAttributes", nullptr, nullptr});
                detailSlots.push_back({i, 'a'});
            }
        }
        const std::size_t expandStart = calls.size();
        for (int i : expand) {
            calls.push_back(
                {busName_, nodes[i].path, kAccessible, "GetChildren", nullptr, nullptr});
        }
        // Facts of the SHOWING candidates found last round.
        const std::size_t shownStart = calls.size();
        constexpr std::size_t kPerShown = 5;
        for (const auto& c : shown) {
            calls.push_back({busName_, c.path, kAccessible, "GetRole", nullptr, nullptr});
            calls.push_back(
                {busName_, c.path, kProperties, "Get", property(kAccessible, "Name"), nullptr});
            calls.push_back({busName_, c.path, kProperties, "Get",
                             property(kAccessible, "Description"), nullptr});
            calls.push_back({busName_, c.path, kAccessible, "GetInterfaces", nullptr, nullptr});
            calls.push_back({busName_, c.path, kAccessible, "GetChildren", nullptr, nullptr});
        }
        // New candidates are asked only whether they are SHOWING: most hidden subtrees (closed
        // menus, other tabs' pages) then cost one call instead of six.
        const std::size_t candidateStart = calls.size();
        for (const auto& c : candidates) {
            calls.push_back({busName_, c.path, kAccessible, "GetState", nullptr, nullptr});
        }
        ++rounds_;
        // A round that stalled still keeps the replies that came: unanswered calls count as
        // elements gone meanwhile, and no further round is sent.
        const bool answered = bus_.callAll(calls, limits_.stall);

        for (std::size_t k = 0; k < detailSlots.size(); ++k) {
            if (!succeeded(calls[k])) continue;
            sd_bus_message* m = calls[k].reply.get();
            AtspiNode& n = nodes[detailSlots[k].node];
            switch (detailSlots[k].kind) {
                case 'e': {
                    std::int32_t x, y, w, h;
                    if (sd_bus_message_read(m, "(iiii)", &x, &y, &w, &h) > 0) {
                        n.x = x;
                        n.y = y;
                        n.width = w;
                        n.height = h;
                    }
                    break;
                }
                case 't': {
                    const char* s = nullptr;
                    if (sd_bus_message_read(m, "s", &s) > 0 && s) n.text = s;
                    break;
                }
                case 'v': {
                    double v = 0;
                    if (sd_bus_message_read(m, "v", "d", &v) > 0) n.value = v;
                    break;
                }
                case 'a': {
                    if (sd_bus_message_enter_container(m, 'a', "{ss}") <= 0) break;
                    const char *key = nullptr, *value = nullptr;
                    while (sd_bus_message_read(m, "{ss}", &key, &value) > 0) {
                        if (std::strcmp(key, "placeholder-text") == 0 && *value)
                            n.placeholder = value;
                    }
                    sd_bus_message_exit_container(m);
                    break;
                }
            }
        }

        std::vector<Candidate> next;
        // Each element is read once: a tree that leads back to an element already met (Firefox's
        // toolbar does) would otherwise repeat that subtree down to the depth limit.
        auto queue = [&](std::string path, int parent) {
            if (!seen_.insert(path).second) return;
            next.push_back({std::move(path), parent, nodes[parent].depth + 1, 0});
        };
        auto queueChildren = [&](int parent, sd_bus_message* m) {
            if (nodes[parent].depth >= limits_.maxDepth) return;
            for (auto& path : readRefs(m)) queue(std::move(path), parent);
        };
        for (std::size_t k = 0; k < expand.size(); ++k) {
            if (succeeded(calls[expandStart + k]))
                queueChildren(expand[k], calls[expandStart + k].reply.get());
        }
        std::vector<int> kept;
        for (std::size_t k = 0; k < shown.size(); ++k) {
            BusCall* c = &calls[shownStart + k * kPerShown];
            const Candidate& cand = shown[k];
            if (!succeeded(c[0])) continue;  // gone meanwhile
            if (nodes.size() >= limits_.maxNodes) break;
            AtspiNode node;
            node.path = cand.path;
            node.parent = cand.parent;
            node.depth = cand.depth;
            node.states = cand.states;
            sd_bus_message_read(c[0].reply.get(), "u", &node.role);
            if (succeeded(c[1])) node.name = readVariantString(c[1].reply.get()).value_or("");
            if (succeeded(c[2]))
                node.description = readVariantString(c[2].reply.get()).value_or("");
            if (succeeded(c[3])) node.interfaces = readInterfaces(c[3].reply.get());
            nodes.push_back(std::move(node));
            const int index = static_cast<int>(nodes.size()) - 1;
            if (cand.parent >= 0) nodes[cand.parent].children.push_back(index);
            kept.push_back(index);
            if (succeeded(c[4])) {
                auto refs = readRefs(c[4].reply.get());
                nodes[index].childCount = static_cast<int>(refs.size());
                if (nodes[index].depth < limits_.maxDepth) {
                    for (auto& path : refs) queue(std::move(path), index);
                }
            }
        }
        std::vector<Candidate> nowShown;
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const BusCall& c = calls[candidateStart + k];
            if (!succeeded(c)) continue;  // gone meanwhile
            Candidate cand = candidates[k];
            cand.states = readStates(c.reply.get());
            // The application itself counts whatever it says.
            if (cand.parent >= 0 && !State::has(cand.states, State::showing)) continue;
            nowShown.push_back(std::move(cand));
        }
        // Never ask for more elements than the tree may still hold.
        const std::size_t room =
            limits_.maxNodes > nodes.size() ? limits_.maxNodes - nodes.size() : 0;
        if (next.size() > room) next.resize(room);
        if (nowShown.size() > room) nowShown.resize(room);
        if (!answered) return false;
        details = std::move(kept);
        expand.clear();
        candidates = std::move(next);
        shown = std::move(nowShown);
    }
    return true;
}

}  // namespace nuvrel::atspi
