// The tree reader against a small AT-SPI peer served from this process over a private socket:
// each element is an object path with a role, states, a name and children that the test draws.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/atspi/AtspiBus.h"
#include "platform/linux/atspi/AtspiConstants.h"
#include "platform/linux/atspi/AtspiTreeReader.h"
#include "support/TestSupport.h"

namespace nuvrel::atspi {
namespace {

constexpr const char* kRoot = "/org/a11y/atspi/accessible/root";

struct FakeElement {
    std::uint32_t role;
    std::string name;
    bool showing = true;
    std::vector<std::string> children;
};

// Writes the items of a Cache.GetItems reply into its open array.
using CacheWriter = std::function<void(sd_bus_message* items)>;

// What the application does when asked for the state of the trap element: nothing more ever
// (frozen), or it ends its connection (exited).
enum class Trap { none, freeze, exit };

// Serves Accessible, Component and the Name/Description properties for the elements, and
// Cache.GetItems when given a cache writer (as GTK); without one it has no cache (as Qt), so the
// reader walks. Records every (path, member) it answered.
class FakePeer {
  public:
    FakePeer(std::map<std::string, FakeElement> elements, const std::string& socketPath,
             CacheWriter cache = {}, std::string trapPath = {}, Trap trap = Trap::none)
        : elements_(std::move(elements)),
          cache_(std::move(cache)),
          trapPath_(std::move(trapPath)),
          trap_(trap) {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(listen(listener_, 1), 0);
        address = "unix:path=" + socketPath;
        thread_ = std::thread([this] { serve(); });
    }
    ~FakePeer() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    std::vector<std::string> asked(const std::string& path) {
        std::lock_guard lock(mutex_);
        return asked_[path];
    }
    std::string address;

  private:
    void serve() {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        sd_bus* bus = nullptr;
        sd_id128_t id;
        sd_id128_randomize(&id);
        sd_bus_new(&bus);
        sd_bus_set_fd(bus, fd, fd);
        sd_bus_set_server(bus, 1, id);
        sd_bus_set_anonymous(bus, 1);
        sd_bus_add_filter(bus, nullptr, &FakePeer::onMessage, this);
        if (sd_bus_start(bus) < 0) {
            sd_bus_unref(bus);
            return;
        }
        while (!stop_ && !exited_) {
            const int r = sd_bus_process(bus, nullptr);
            if (r < 0) break;
            if (r == 0) sd_bus_wait(bus, 20000);
        }
        sd_bus_flush_close_unref(bus);
    }

    static int onMessage(sd_bus_message* m, void* self, sd_bus_error*) {
        return static_cast<FakePeer*>(self)->answer(m);
    }

    int answer(sd_bus_message* m) {
        if (!sd_bus_message_is_method_call(m, nullptr, nullptr)) return 0;
        if (frozen_) return 1;  // read, never answered
        const std::string path = sd_bus_message_get_path(m) ? sd_bus_message_get_path(m) : "";
        const std::string member = sd_bus_message_get_member(m) ? sd_bus_message_get_member(m) : "";
        {
            std::lock_guard lock(mutex_);
            asked_[path].push_back(member);
        }
        if (path == trapPath_ && member == "GetState") {
            frozen_ = trap_ == Trap::freeze;
            exited_ = trap_ == Trap::exit;
            return 1;
        }
        if (cache_ && path == "/org/a11y/atspi/cache" && member == "GetItems") {
            sd_bus_message* reply = nullptr;
            sd_bus_message_new_method_return(m, &reply);
            sd_bus_message_open_container(reply, 'a', "((so)(so)(so)iiassusau)");
            cache_(reply);
            sd_bus_message_close_container(reply);
            const int r = sd_bus_send(nullptr, reply, nullptr);
            sd_bus_message_unref(reply);
            return r < 0 ? r : 1;
        }
        auto found = elements_.find(path);
        if (found == elements_.end()) {
            return sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.UnknownObject",
                                              "no %s", path.c_str());
        }
        const FakeElement& e = found->second;
        sd_bus_message* reply = nullptr;
        sd_bus_message_new_method_return(m, &reply);
        if (member == "GetRole") {
            sd_bus_message_append(reply, "u", e.role);
        } else if (member == "GetState") {
            const std::uint64_t bits = (std::uint64_t{1} << State::enabled) |
                                       (std::uint64_t{1} << State::sensitive) |
                                       (std::uint64_t{1} << State::visible) |
                                       (e.showing ? std::uint64_t{1} << State::showing : 0);
            sd_bus_message_append(reply, "au", 2, static_cast<std::uint32_t>(bits),
                                  static_cast<std::uint32_t>(bits >> 32));
        } else if (member == "Get") {
            const char *interface = nullptr, *property = nullptr;
            sd_bus_message_read(m, "ss", &interface, &property);
            sd_bus_message_append(reply, "v", "s",
                                  std::strcmp(property, "Name") == 0 ? e.name.c_str() : "");
        } else if (member == "GetInterfaces") {
            sd_bus_message_append(reply, "as", 2, "org.a11y.atspi.Accessible",
                                  "org.a11y.atspi.Component");
        } else if (member == "GetChildren") {
            sd_bus_message_open_container(reply, 'a', "(so)");
            for (const auto& child : e.children)
                sd_bus_message_append(reply, "(so)", "", child.c_str());
            sd_bus_message_close_container(reply);
        } else if (member == "GetExtents") {
            sd_bus_message_append(reply, "(iiii)", 10, 10, 50, 20);
        } else {
            sd_bus_message_unref(reply);
            return sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.UnknownMethod",
                                              "no %s", member.c_str());
        }
        const int r = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return r < 0 ? r : 1;
    }

    std::map<std::string, FakeElement> elements_;
    CacheWriter cache_;
    std::string trapPath_;
    Trap trap_;
    bool frozen_ = false;  // the serving thread's own
    bool exited_ = false;
    int listener_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> asked_;
};

std::uint64_t stateBits(bool showing) {
    return (std::uint64_t{1} << State::enabled) | (std::uint64_t{1} << State::visible) |
           (showing ? std::uint64_t{1} << State::showing : 0);
}

// One item as GTK lists it: itself, the application, its parent, its index, its child count,
// its interfaces, name, role, description and states.
void appendCacheItem(sd_bus_message* m, const std::string& path, const std::string& parent,
                     int index, int children, std::uint32_t role, const std::string& name) {
    sd_bus_message_open_container(m, 'r', "(so)(so)(so)iiassusau");
    sd_bus_message_append(m, "(so)(so)(so)ii", "", path.c_str(), "", kRoot, "", parent.c_str(),
                          index, children);
    sd_bus_message_append(m, "as", 1, "org.a11y.atspi.Component");
    sd_bus_message_append(m, "sus", name.c_str(), role, "");
    const std::uint64_t bits = stateBits(true);
    sd_bus_message_append(m, "au", 2, static_cast<std::uint32_t>(bits),
                          static_cast<std::uint32_t>(bits >> 32));
    sd_bus_message_close_container(m);
}

// A window with two buttons and a list whose rows the application lists in its cache, as many
// as it likes. Decoding stops at the item cap; the list, whose rows then lie past it, is asked
// for its children itself, and only what the tree may hold is read.
TEST(AtspiTreeReaderTest, CacheRepliesAreDecodedOnlyUpToTheCap) {
    // Building a long reply takes the peer a while; that wait is not what is tried here.
    const TreeLimits limits{.stall = std::chrono::seconds(30)};
    struct Case {
        int rows;
        std::size_t decoded;
        bool listAsked;
        std::size_t rowsKept;
    };
    for (const Case c : {Case{50, 55, false, 50}, Case{60000, limits.maxCacheItems, true, 2}}) {
        SCOPED_TRACE(c.rows);
        test::TempDir dir;
        FakePeer peer({{"/e/list", {Role::list, "Results", true, {"/e/row/0", "/e/row/1"}}},
                       {"/e/row/0", {Role::listItem, "Row 0", true, {}}},
                       {"/e/row/1", {Role::listItem, "Row 1", true, {}}}},
                      (dir / "peer.socket").string(), [rows = c.rows](sd_bus_message* m) {
                          appendCacheItem(m, kRoot, "/org/a11y/atspi/null", 0, 1, Role::application,
                                          "app");
                          appendCacheItem(m, "/e/frame", kRoot, 0, 3, Role::frame, "Window");
                          appendCacheItem(m, "/e/save", "/e/frame", 0, 0, Role::pushButton, "Save");
                          appendCacheItem(m, "/e/open", "/e/frame", 1, 0, Role::pushButton, "Open");
                          appendCacheItem(m, "/e/list", "/e/frame", 2, rows, Role::list, "Results");
                          for (int i = 0; i < rows; ++i) {
                              appendCacheItem(m, "/e/row/" + std::to_string(i), "/e/list", i, 0,
                                              Role::listItem, "Row " + std::to_string(i));
                          }
                      });
        auto bus = AtspiBus::connectPeer(peer.address, ::getpid());
        ASSERT_TRUE(bus);
        AtspiTreeReader reader(*bus, "", limits);
        const auto nodes = reader.read();
        ASSERT_FALSE(reader.stalled());
        EXPECT_TRUE(reader.usedCache());
        EXPECT_EQ(reader.cacheItemsDecoded(), c.decoded);
        EXPECT_LE(nodes.size(), limits.maxNodes);

        std::set<std::string> names;
        std::size_t rowsKept = 0;
        for (const auto& n : nodes) {
            names.insert(n.name);
            if (n.role == Role::listItem) ++rowsKept;
        }
        for (const char* name : {"app", "Window", "Save", "Open", "Results", "Row 0", "Row 1"})
            EXPECT_TRUE(names.contains(name)) << name;
        EXPECT_EQ(rowsKept, c.rowsKept);
        const auto asked = peer.asked("/e/list");
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "GetChildren") == 1, c.listAsked);
    }
}

// LibreOffice builds its cache reply, every closed menu's items included, slower than the
// elements that show are walked: it is not asked for it, and the walk finds what shows.
TEST(AtspiTreeReaderTest, LibreOfficeIsWalkedWithoutItsCache) {
    test::TempDir dir;
    FakePeer peer({{kRoot, {Role::application, "soffice", true, {"/e/frame"}}},
                   {"/e/frame", {Role::frame, "Untitled 1", true, {"/e/bold", "/e/menu"}}},
                   {"/e/bold", {Role::toggleButton, "Bold", true, {}}},
                   {"/e/menu", {Role::menu, "Format", true, {"/e/item"}}},
                   {"/e/item", {Role::menuItem, "Columns", false, {}}}},
                  (dir / "peer.socket").string(), [](sd_bus_message* m) {
                      appendCacheItem(m, kRoot, "/org/a11y/atspi/null", 0, 1, Role::application,
                                      "soffice");
                  });
    auto bus = AtspiBus::connectPeer(peer.address, ::getpid());
    ASSERT_TRUE(bus);
    AtspiTreeReader reader(*bus, "");
    const auto nodes = reader.read();
    ASSERT_FALSE(reader.stalled());
    EXPECT_FALSE(reader.usedCache());
    EXPECT_TRUE(peer.asked("/org/a11y/atspi/cache").empty());
    std::multiset<std::string> paths;
    for (const auto& n : nodes) paths.insert(n.path);
    EXPECT_EQ(paths, (std::multiset<std::string>{kRoot, "/e/frame", "/e/bold", "/e/menu"}));
    // A menu it has not opened (not selected) holds nothing that shows: its items are not asked.
    EXPECT_TRUE(peer.asked("/e/item").empty());
}

// Firefox's shape: below the toolbar, a button lists the toolbar again among its children, so a
// walk that follows every reference reads the toolbar's subtree over and over to the depth
// limit and the page's own controls fall past the element cap.
TEST(AtspiTreeReaderTest, ElementsMetAgainAreReadOnceAndHiddenOnesOnlyAskedTheirState) {
    test::TempDir dir;
    FakePeer peer(
        {{kRoot, {Role::application, "app", true, {"/e/frame"}}},
         {"/e/frame", {Role::frame, "Window", true, {"/e/toolbar", "/e/hidden", "/e/check"}}},
         {"/e/toolbar", {Role::toolBar, "Navigation", true, {"/e/back"}}},
         {"/e/back", {Role::pushButton, "Back", true, {"/e/toolbar", kRoot}}},
         {"/e/hidden", {Role::menu, "Closed menu", false, {"/e/item"}}},
         {"/e/item", {Role::menuItem, "Never read", true, {}}},
         {"/e/check", {Role::checkBox, "Remember me", true, {}}}},
        (dir / "peer.socket").string());
    // The peer serves from this process, so its credentials are our own.
    auto bus = AtspiBus::connectPeer(peer.address, ::getpid());
    ASSERT_TRUE(bus);
    AtspiTreeReader reader(*bus, "");
    const auto nodes = reader.read();
    ASSERT_FALSE(reader.stalled());

    std::multiset<std::string> paths;
    for (const auto& n : nodes) paths.insert(n.path);
    EXPECT_EQ(paths,
              (std::multiset<std::string>{kRoot, "/e/frame", "/e/toolbar", "/e/back", "/e/check"}));
    for (const auto& n : nodes) {
        if (n.path == "/e/check") {
            EXPECT_EQ(n.name, "Remember me");
            EXPECT_EQ(n.role, Role::checkBox);
            EXPECT_EQ(n.depth, 2);
            EXPECT_EQ(n.width, 50);
        }
    }
    // The hidden menu is asked whether it shows, and nothing else; its item not at all.
    EXPECT_EQ(peer.asked("/e/hidden"), std::vector<std::string>{"GetState"});
    EXPECT_TRUE(peer.asked("/e/item").empty());
    // The toolbar is read once although two elements list it.
    const auto toolbar = peer.asked("/e/toolbar");
    EXPECT_EQ(std::count(toolbar.begin(), toolbar.end(), "GetChildren"), 1);
}

// An application that freezes or exits while it is being read: the read ends after one stall
// at most, with every element whose replies came.
TEST(AtspiTreeReaderTest, ApplicationStoppingInTheMiddleLeavesWhatWasRead) {
    for (Trap trap : {Trap::freeze, Trap::exit}) {
        SCOPED_TRACE(trap == Trap::freeze ? "frozen" : "exited");
        test::TempDir dir;
        FakePeer peer({{kRoot, {Role::application, "app", true, {"/e/frame"}}},
                       {"/e/frame", {Role::frame, "Window", true, {"/e/ok", "/e/box"}}},
                       {"/e/ok", {Role::pushButton, "OK", true, {}}},
                       {"/e/box", {Role::panel, "Box", true, {"/e/trap"}}},
                       {"/e/trap", {Role::pushButton, "Never seen", true, {}}}},
                      (dir / "peer.socket").string(), {}, "/e/trap", trap);
        auto bus = AtspiBus::connectPeer(peer.address, ::getpid());
        ASSERT_TRUE(bus);
        AtspiTreeReader reader(*bus, "", TreeLimits{});
        const auto start = std::chrono::steady_clock::now();
        const auto nodes = reader.read();
        // The stall limit (250 ms) ended it, not the bus's own backstop of several seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        // A frozen application stalls the read; a closed connection answers every call left
        // with an error at once.
        EXPECT_EQ(reader.stalled(), trap == Trap::freeze);

        std::multiset<std::string> paths;
        for (const auto& n : nodes) paths.insert(n.path);
        EXPECT_EQ(paths, (std::multiset<std::string>{kRoot, "/e/frame", "/e/ok", "/e/box"}));
        // The button's extents came in the very round that stalled, ahead of the trap.
        for (const auto& n : nodes) {
            if (n.path == "/e/ok") {
                EXPECT_EQ(n.width, 50);
            }
        }
    }
}

}  // namespace
}  // namespace nuvrel::atspi
