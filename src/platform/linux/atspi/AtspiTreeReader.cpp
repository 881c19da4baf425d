#include "platform/linux/atspi/AtspiTreeReader.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/linux/atspi/AtspiConstants.h"
#include "platform/linux/atspi/AtspiGtk4.h"
#include "platform/linux/atspi/AtspiReplies.h"
#include "platform/linux/atspi/AtspiRoleMap.h"

namespace nuvrel::atspi {
namespace {

constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

std::function<int(sd_bus_message*)> property(const char* interface, const char* name) {
    return [interface, name](sd_bus_message* m) {
        return sd_bus_message_append(m, "ss", interface, name);
    };
}

// LibreOffice lists every element it ever made in its cache, the items of every closed menu
// of both its menu bars included (about 2000 in an empty Writer window, of which some 200
// show), and builds the reply element by element on its main thread: longer than walking the
// elements that show, and on a loaded machine longer than the stall limit. Its application
// element is named after the office's process on every platform plug-in.
bool cacheCostsMoreThanWalk(const std::string& applicationName) {
    return applicationName == "soffice" || applicationName == "soffice.bin";
}

bool isTextField(std::uint32_t role) {
    return role == Role::entry || role == Role::text || role == Role::passwordText;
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
    missed_.reset();
    cacheItemsDecoded_ = 0;
    seen_.clear();
    tabsAsked_.clear();
    std::vector<BusCall> probe(3);
    // The toolkit decides which state marks an element on screen; the application's name
    // whether its cache is worth asking for.
    probe[0] = {busName_,
                kRootPath,
                kProperties,
                "Get",
                property("org.a11y.atspi.Application", "ToolkitName"),
                nullptr};
    probe[1] = {
        busName_, kRootPath, kProperties, "Get", property("org.a11y.atspi.Application", "Version"),
        nullptr};
    probe[2] = {busName_, kRootPath, kProperties, "Get", property(kAccessible, "Name"), nullptr};
    ++rounds_;
    if (!bus_.callAll(probe, limits_.stall)) {
        stalled_ = true;
        return nodes;
    }
    toolkit_ = succeeded(probe[0]) ? readVariantString(probe[0].reply.get()).value_or("") : "";
    toolkitVersion_ =
        succeeded(probe[1]) ? readVariantString(probe[1].reply.get()).value_or("") : "";
    const std::string name =
        succeeded(probe[2]) ? readVariantString(probe[2].reply.get()).value_or("") : "";
    readsTabs_ = isGtk4(toolkit_, toolkitVersion_);
    keptState_ = readsTabs_ ? State::visible : State::showing;
    skipsClosedMenus_ = cacheCostsMoreThanWalk(name);
    std::vector<BusCall> cache;
    if (!skipsClosedMenus_) {
        cache.push_back({busName_, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems",
                         nullptr, nullptr});
        ++rounds_;
        if (!bus_.callAll(cache, limits_.stall)) {
            stalled_ = true;
            return nodes;
        }
    }
    if (!cache.empty() && succeeded(cache[0])) {
        auto contents = readCacheItems(cache[0].reply.get(), limits_.maxCacheItems, keptState_);
        if (contents) cacheItemsDecoded_ = contents->decoded;
        if (contents && contents->root) {
            usedCache_ = true;
            for (auto& [parent, kids] : contents->showingByParent) {
                std::stable_sort(kids.begin(), kids.end(), [](const auto& a, const auto& b) {
                    return a.indexInParent < b.indexInParent;
                });
            }
            // Breadth first through the cached tree, kept elements only.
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
            // Pages no selected tab shows are not read further: in GTK 4 they hold most of
            // the tree.
            if (readsTabs_ && !readTabs(nodes)) {
                stalled_ = true;
                return nodes;
            }
            const auto hidden = readsTabs_ ? inHiddenPages(nodes) : std::vector<char>{};
            auto shown = [&](int i) { return hidden.empty() || !hidden[i]; };
            std::vector<int> details;
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                if (shown(static_cast<int>(i))) details.push_back(static_cast<int>(i));
            }
            std::erase_if(expand, [&](int i) { return !shown(i); });
            stalled_ = !walk(nodes, std::move(details), std::move(expand), {});
            // Cuts of the cached tree matter only where they hide a password field, and the
            // cache tells where those are.
            std::unordered_set<std::string> kept;
            for (const auto& node : nodes) kept.insert(node.path);
            for (const auto& [parent, kids] : contents->showingByParent) {
                for (const CacheItem& kid : kids) {
                    if (kid.role == Role::passwordText && !kept.contains(kid.path) && !missed_)
                        missed_ = "a password field lies under a hidden parent or past a limit";
                }
            }
            return nodes;
        }
    }
    seen_.insert(kRootPath);
    stalled_ = !walk(nodes, {}, {}, {{kRootPath, -1, 0, 0}});
    return nodes;
}

bool AtspiTreeReader::readTabs(std::vector<AtspiNode>& nodes) {
    std::vector<BusCall> calls;
    std::vector<int> tabs;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].role != Role::pageTab || !tabsAsked_.insert(nodes[i].path).second) continue;
        calls.push_back({busName_, nodes[i].path, kAccessible, "GetRelationSet", nullptr, nullptr});
        tabs.push_back(static_cast<int>(i));
    }
    if (calls.empty()) return true;
    ++rounds_;
    const bool answered = bus_.callAll(calls, limits_.stall);
    for (std::size_t k = 0; k < tabs.size(); ++k) {
        if (succeeded(calls[k]))
            nodes[tabs[k]].controls = readControlledPaths(calls[k].reply.get());
    }
    return answered;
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
            char kind;  // e extents, t text, v value, a attributes, r relations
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
            if (readsTabs_ && n.role == Role::pageTab && tabsAsked_.insert(n.path).second) {
                calls.push_back(
                    {busName_, n.path, kAccessible, "GetRelationSet", nullptr, nullptr});
                detailSlots.push_back({i, 'r'});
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
                case 'e':
                    if (auto e = readExtents(m)) {
                        n.x = e->x;
                        n.y = e->y;
                        n.width = e->width;
                        n.height = e->height;
                    }
                    break;
                case 't':
                    if (auto text = readString(m)) n.text = std::move(*text);
                    break;
                case 'v':
                    if (auto value = readDoubleVariant(m)) n.value = *value;
                    break;
                case 'a':
                    n.placeholder = readPlaceholder(m);
                    break;
                case 'r':
                    n.controls = readControlledPaths(m);
                    break;
            }
        }

        std::vector<Candidate> next;
        // Each element is read once: a tree that leads back to an element already met (Firefox's
        // toolbar does) would otherwise repeat that subtree down to the depth limit.
        auto queue = [&](std::string path, int parent) {
            if (!seen_.insert(path).second) return;
            next.push_back({std::move(path), parent, nodes[parent].depth + 1, 0});
        };
        // What the walk leaves out is unknown: it may hold a password field.
        const auto cut = [&](const char* why) {
            if (!missed_) missed_ = why;
        };
        const char* deeper = "the tree is deeper than the read goes";
        const char* larger = "the tree is larger than the read goes";
        auto queueChildren = [&](int parent, sd_bus_message* m) {
            auto refs = readRefs(m);
            if (nodes[parent].depth >= limits_.maxDepth) {
                if (!refs.empty()) cut(deeper);
                return;
            }
            for (auto& ref : refs) queue(std::move(ref.path), parent);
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
            if (nodes.size() >= limits_.maxNodes) {
                cut(larger);
                break;
            }
            AtspiNode node;
            node.path = cand.path;
            node.parent = cand.parent;
            node.depth = cand.depth;
            node.states = cand.states;
            node.role = readRole(c[0].reply.get()).value_or(0);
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
                // LibreOffice selects the menu it opens; the items of the others never show, and
                // asking each of them costs more than the rest of its window.
                const bool closedMenu = skipsClosedMenus_ && nodes[index].role == Role::menu &&
                                        !State::has(nodes[index].states, State::selected);
                if (!closedMenu && nodes[index].depth < limits_.maxDepth) {
                    for (auto& ref : refs) queue(std::move(ref.path), index);
                } else if (!closedMenu && !refs.empty()) {
                    cut(deeper);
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
            if (cand.parent >= 0 && !State::has(cand.states, keptState_)) continue;
            nowShown.push_back(std::move(cand));
        }
        // Never ask for more elements than the tree may still hold.
        const std::size_t room =
            limits_.maxNodes > nodes.size() ? limits_.maxNodes - nodes.size() : 0;
        if (next.size() > room || nowShown.size() > room) cut(larger);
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
