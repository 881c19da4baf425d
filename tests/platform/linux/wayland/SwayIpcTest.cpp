// sway's IPC framing, the binding commands, the socket check, and the client against a small
// stand-in server on a real Unix socket for what a live sway will not do on request: replies
// in pieces, events before a subscribe reply, silence, garbage.

#include "platform/linux/wayland/SwayIpc.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/linux/wayland/SwayBindings.h"
#include "support/TestSupport.h"

namespace nuvrel::sway {
namespace {

std::string rawFrame(std::uint32_t type, std::string_view payload) {
    std::string out = "i3-ipc";
    auto length = static_cast<std::uint32_t>(payload.size());
    out.append(reinterpret_cast<const char*>(&length), 4);
    out.append(reinterpret_cast<const char*>(&type), 4);
    out.append(payload);
    return out;
}

TEST(SwayFrame, EncodesAndReadsBackInAnyChunking) {
    const std::string bytes = encodeMessage(MessageType::GetTree, "") +
                              encodeMessage(MessageType::RunCommand, "nop x") +
                              rawFrame(kEventBit | 5, "{\"change\":\"run\"}");
    EXPECT_EQ(bytes.substr(0, 6), "i3-ipc");
    for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, bytes.size()}) {
        FrameReader reader;
        std::vector<Message> got;
        for (std::size_t i = 0; i < bytes.size(); i += chunk) {
            reader.append(std::string_view(bytes).substr(i, chunk));
            while (auto m = reader.next()) got.push_back(*m);
        }
        ASSERT_EQ(got.size(), 3u) << "chunk " << chunk;
        EXPECT_EQ(got[0].type, 4u);
        EXPECT_EQ(got[0].payload, "");
        EXPECT_EQ(got[1].payload, "nop x");
        EXPECT_TRUE(got[2].isEvent());
        EXPECT_EQ(got[2].eventType(), 5u);
        EXPECT_EQ(reader.buffered(), 0u);
    }
}

TEST(SwayFrame, RejectsStreamsThatAreNotSways) {
    FrameReader wrongMagic;
    wrongMagic.append("HTTP/1.1 200 OK\r\n");
    EXPECT_THROW(wrongMagic.next(), std::runtime_error);

    FrameReader early;  // the first byte already differs
    early.append("x");
    EXPECT_THROW(early.next(), std::runtime_error);

    FrameReader huge;
    std::string header = rawFrame(4, "");
    const std::uint32_t length = kMaxPayload + 1;
    std::memcpy(header.data() + 6, &length, 4);
    huge.append(header);
    EXPECT_THROW(huge.next(), std::runtime_error);
}

TEST(SwayBindings, CommandsAndTheirChecks) {
    EXPECT_EQ(bindCommand({"Control+Alt_L", "nuvrel-hold-press", false}),
              "bindsym --no-warn --no-repeat Control+Alt_L nop nuvrel-hold-press");
    EXPECT_EQ(bindCommand({"Control+Alt_L", "nuvrel-hold-release", true}),
              "bindsym --no-warn --release Control+Alt_L nop nuvrel-hold-release");
    EXPECT_EQ(unbindCommand({"Control+Alt_L", "nuvrel-hold-press", false}),
              "unbindsym Control+Alt_L");
    EXPECT_EQ(unbindCommand({"Control+Alt_L", "nuvrel-hold-release", true}),
              "unbindsym --release Control+Alt_L");

    // sway splits a command line on ';' and ','; nothing may smuggle a second command in.
    for (const char* keys : {"", "Control+", "+a", "Control+Alt_L; exec rm", "Control+Alt_L,kill",
                             "Control Alt", "Control+Alt_L\n"})
        EXPECT_FALSE(bindCommand({keys, "nuvrel-x", false})) << keys;
    for (const char* tag : {"", "-x", "a;exec x", "a,b", "a b", "a\"b"})
        EXPECT_FALSE(bindCommand({"Control+Alt_L", tag, false})) << tag;

    EXPECT_EQ(tagOfCommand("nop nuvrel-hold-press"), "nuvrel-hold-press");
    EXPECT_FALSE(tagOfCommand("exec nuvrel-hold-press"));
    EXPECT_FALSE(tagOfCommand("nop a; exec b"));
    EXPECT_FALSE(tagOfCommand("nop"));
}

// A listening Unix socket in a private folder.
class SocketFolder {
  public:
    SocketFolder() {
        ::chmod(dir.path().c_str(), 0700);
        path = (dir / "sway-ipc.sock").string();
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fd, 4), 0);
    }
    ~SocketFolder() { ::close(fd); }
    test::TempDir dir;
    std::string path;
    int fd = -1;
};

TEST(SwaySocketCheck, OnlyOurSocketInOurPrivateRuntimeFolder) {
    SocketFolder s;
    const std::string runtime = s.dir.path().string();
    const uid_t me = ::getuid();
    EXPECT_EQ(checkedSocketPath(s.path.c_str(), runtime.c_str(), me), s.path);

    std::filesystem::create_directory(s.dir / "sub");
    test::writeFile(s.dir / "file", "");
    std::filesystem::create_symlink(s.path, s.dir / "link.sock");
    const std::string sub = (s.dir / "sub").string();
    struct Case {
        const char* name;
        std::string socket;
        std::string runtime;
        uid_t uid;
    };
    const std::vector<Case> refused = {
        {"no SWAYSOCK", "", runtime, me},
        {"no runtime folder", s.path, "", me},
        {"a relative path", "sway-ipc.sock", runtime, me},
        {"a socket outside the runtime folder", s.path, sub, me},
        {"a path that leaves the folder", runtime + "/../x/sway-ipc.sock", runtime, me},
        {"a symbolic link to the socket", (s.dir / "link.sock").string(), runtime, me},
        {"a plain file", (s.dir / "file").string(), runtime, me},
        {"a missing socket", (s.dir / "gone.sock").string(), runtime, me},
        {"another user's folder and socket", s.path, runtime, me + 1},
    };
    for (const auto& c : refused)
        EXPECT_THROW(checkedSocketPath(c.socket.empty() ? nullptr : c.socket.c_str(),
                                       c.runtime.empty() ? nullptr : c.runtime.c_str(), c.uid),
                     SwayIpcError)
            << c.name;

    ::chmod(runtime.c_str(), 0755);
    EXPECT_THROW(checkedSocketPath(s.path.c_str(), runtime.c_str(), me), SwayIpcError)
        << "a runtime folder others can enter";
    ::chmod(runtime.c_str(), 0700);
    if (::geteuid() == 0) {  // as root the socket can be given to another user
        ASSERT_EQ(::lchown(s.path.c_str(), test::kOtherUserId, test::kOtherUserId), 0);
        EXPECT_THROW(checkedSocketPath(s.path.c_str(), runtime.c_str(), me), SwayIpcError)
            << "another user's socket in our folder";
    }
}

// Accepts one connection and runs `script` with it on a thread.
class StandIn {
  public:
    explicit StandIn(std::function<void(int)> script)
        : thread_([this, script = std::move(script)] {
              int client = ::accept4(socket.fd, nullptr, nullptr, SOCK_CLOEXEC);
              if (client < 0) return;
              script(client);
              ::close(client);
          }) {}
    ~StandIn() {
        ::shutdown(socket.fd, SHUT_RDWR);
        thread_.join();
    }
    SocketFolder socket;

  private:
    std::thread thread_;
};

// Reads one request frame (header and payload) from `fd`.
std::string readRequest(int fd) {
    FrameReader reader;
    char buffer[4096];
    for (;;) {
        if (auto m = reader.next()) return m->payload;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return {};
        reader.append(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

void writeAll(int fd, const std::string& bytes) {
    // The client may already have given up; that must not end the test program.
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
}

TEST(SwayClient, ReplyInPiecesIsReadWhole) {
    const std::string reply = R"([{"success": true}])";
    StandIn server([&](int fd) {
        readRequest(fd);
        const std::string bytes = rawFrame(0, reply);
        for (char c : bytes) writeAll(fd, std::string(1, c));
    });
    SwayIpc ipc(server.socket.path);
    auto results = ipc.command("nop test");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].success);
}

TEST(SwayClient, SilenceGarbageAndWrongRepliesBecomeErrors) {
    struct Case {
        const char* name;
        std::function<void(int)> script;
    };
    std::atomic<bool> done{false};
    const std::vector<Case> cases = {
        {"no answer",
         [&](int fd) {
             readRequest(fd);
             test::waitUntil([&] { return done.load(); });
         }},
        {"not sway's framing",
         [](int fd) {
             readRequest(fd);
             writeAll(fd, "HTTP/1.1 400 Bad Request\r\n\r\n");
         }},
        {"a reply to another request",
         [](int fd) {
             readRequest(fd);
             writeAll(fd, rawFrame(4, "{}"));
         }},
        {"closed before the reply", [](int fd) { readRequest(fd); }},
    };
    for (const auto& c : cases) {
        done = false;
        StandIn server(c.script);
        SwayIpc ipc(server.socket.path, std::chrono::milliseconds(300));
        EXPECT_THROW(ipc.command("nop"), SwayIpcError) << c.name;
        done = true;
    }
}

TEST(SwayClient, EventsArrivingBeforeLaterSubscribeRepliesAreDelivered) {
    std::atomic<bool> stop{false};
    StandIn server([&](int fd) {
        EXPECT_EQ(readRequest(fd), R"(["binding"])");
        writeAll(fd, rawFrame(2, R"({"success": true})"));
        // The binding subscription is live: an event comes before the next reply.
        writeAll(fd, rawFrame(kEventBit | 5, "first"));
        EXPECT_EQ(readRequest(fd), R"(["output"])");
        writeAll(fd, rawFrame(2, R"({"success": false})"));
        writeAll(fd, rawFrame(kEventBit | 5, "second"));
        test::waitUntil([&] { return stop.load(); });
    });
    std::mutex mutex;
    std::vector<std::string> payloads;
    {
        SwayEvents events(server.socket.path, {EventType::Binding, EventType::Output},
                          [&](EventType type, const std::string& payload) {
                              EXPECT_EQ(type, EventType::Binding);
                              std::lock_guard lock(mutex);
                              payloads.push_back(payload);
                          });
        EXPECT_TRUE(events.subscribed(EventType::Binding));
        EXPECT_FALSE(events.subscribed(EventType::Output));
        EXPECT_TRUE(test::waitUntil([&] {
            std::lock_guard lock(mutex);
            return payloads.size() == 2;
        }));
    }  // stops while the server still holds the connection open
    stop = true;
    EXPECT_EQ(payloads, (std::vector<std::string>{"first", "second"}));
}

TEST(SwayClient, SwayGoingAwayIsReportedOnce) {
    StandIn server([](int fd) {
        readRequest(fd);
        writeAll(fd, rawFrame(2, R"({"success": true})"));
    });  // then closes
    std::atomic<int> closed{0};
    SwayEvents events(
        server.socket.path, {EventType::Window}, [](EventType, const std::string&) {},
        [&] { ++closed; });
    EXPECT_TRUE(test::waitUntil([&] { return closed.load() == 1; }));
}

TEST(SwayClient, RefusedEverywhereIsAnError) {
    StandIn server([](int fd) {
        readRequest(fd);
        writeAll(fd, rawFrame(2, R"({"success": false})"));
    });
    EXPECT_THROW(
        SwayEvents(server.socket.path, {EventType::Output}, [](EventType, const std::string&) {}),
        SwayIpcError);
}

}  // namespace
}  // namespace nuvrel::sway
