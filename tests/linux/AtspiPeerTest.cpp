// The direct connection an application offers is taken only as a local socket of that very
// application: a fake application on the private accessibility bus offers other addresses.

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "LinuxTestSupport.h"
#include "core/Log.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/atspi/AtspiPeerAddress.h"
#include "support/TestSupport.h"

namespace nuvrel::test {
namespace {

constexpr const char* kRoot = "/org/a11y/atspi/accessible/root";

// An application on the accessibility bus, run by this process on its own thread, that is
// registered with the registry and answers GetApplicationBusAddress with `address`.
class FakeApplication {
  public:
    explicit FakeApplication(std::string address) : address_(std::move(address)) {
        sd_bus* session = nullptr;
        if (sd_bus_open_user(&session) < 0) return;
        sd_bus_message* reply = nullptr;
        const char* a11y = nullptr;
        if (sd_bus_call_method(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                               "GetAddress", nullptr, &reply, "") >= 0 &&
            sd_bus_message_read(reply, "s", &a11y) > 0 && a11y) {
            sd_bus_new(&bus_);
            sd_bus_set_address(bus_, a11y);
            sd_bus_set_bus_client(bus_, 1);
        }
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(session);
        if (!bus_ || sd_bus_start(bus_) < 0) return;
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("GetApplicationBusAddress", "", "s", &FakeApplication::answer, 0),
            SD_BUS_VTABLE_END};
        sd_bus_add_object_vtable(bus_, nullptr, kRoot, "org.a11y.atspi.Application", vtable, this);
        const char* unique = nullptr;
        sd_bus_get_unique_name(bus_, &unique);
        sd_bus_error error = SD_BUS_ERROR_NULL;
        embedded_ =
            sd_bus_call_method(bus_, "org.a11y.atspi.Registry", kRoot, "org.a11y.atspi.Socket",
                               "Embed", &error, nullptr, "(so)", unique, kRoot) >= 0;
        sd_bus_error_free(&error);
        thread_ = std::thread([this] {
            while (!stop_) {
                if (sd_bus_process(bus_, nullptr) > 0) continue;
                sd_bus_wait(bus_, 20'000);
            }
        });
    }
    ~FakeApplication() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (bus_) sd_bus_flush_close_unref(bus_);
    }
    bool embedded() const { return embedded_; }
    int asked() const { return asked_; }

  private:
    static int answer(sd_bus_message* m, void* self, sd_bus_error*) {
        auto* app = static_cast<FakeApplication*>(self);
        ++app->asked_;
        return sd_bus_reply_method_return(m, "s", app->address_.c_str());
    }
    std::string address_;
    sd_bus* bus_ = nullptr;
    bool embedded_ = false;
    std::atomic<int> asked_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(AtspiPeerTest, AnApplicationCannotHaveUsRunAProgramThroughItsBusAddress) {
    ASSERT_TRUE(inDesktopSession()) << "run inside scripts/test-session";
    TempDir dir;
    const auto marker = dir / "ran";
    // What sd-bus would fork and run: /bin/sh -c "touch <marker>".
    FakeApplication app("unixexec:path=/bin/sh,argv0=sh,argv1=-c,argv2=touch%20" + marker.string());
    ASSERT_TRUE(app.embedded());

    std::string error;
    auto ax = atspi::AtspiAccessibility::connect(error);
    ASSERT_TRUE(ax) << error;
    LogCapture log;
    ax->applicationElement(getpid());
    EXPECT_EQ(app.asked(), 1);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_TRUE(log.contains("[Nuvrel] AX: refusing application bus address of application " +
                             std::to_string(getpid())));
}

TEST(AtspiPeerTest, OnlyOneLocalSocketIsAnAcceptableAddress) {
    using atspi::PeerSocket;
    const std::pair<const char*, std::optional<PeerSocket>> cases[] = {
        {"unix:path=/run/user/1000/at-spi2-X/socket",
         PeerSocket{"/run/user/1000/at-spi2-X/socket", false}},
        {"unix:abstract=/tmp/dbus-AbC,guid=0123abcd", PeerSocket{"/tmp/dbus-AbC", true}},
        {"unix:guid=00ff,path=/a%20b", PeerSocket{"/a b", false}},
        {"unixexec:path=/bin/sh,argv1=-c,argv2=id", std::nullopt},
        {"tcp:host=evil.example,port=80", std::nullopt},
        {"unix:path=/a;unixexec:path=/bin/sh", std::nullopt},
        {"unix:path=/a;", std::nullopt},
        {"unix:path=/a,abstract=b", std::nullopt},
        {"unix:path=/a,path=/b", std::nullopt},
        {"unix:tmpdir=/tmp", std::nullopt},
        {"unix:runtime=yes", std::nullopt},
        {"unix:path=/a,guid=1,guid=2", std::nullopt},
        {"unix:path=/a%00b", std::nullopt},
        {"unix:path=/a%2", std::nullopt},
        {"unix:path=", std::nullopt},
        {"unix:guid=1", std::nullopt},
        {"unix:", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(atspi::parsePeerAddress(address), expected) << address;
}

}  // namespace
}  // namespace nuvrel::test
