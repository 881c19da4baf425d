// The PulseAudio microphone against the session's audio server (a null sink whose monitor is
// the default source), and against servers that are missing or never answer.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/linux/audio/PulseAudioInput.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

// Counts the buffers a second input receives from the same source: once it has several,
// the server has been producing audio all along, so a buffer the first input still had in
// hand would have been delivered by then.
bool witnessMoreAudio() {
    PulseAudioInput witness;
    std::atomic<int> buffers{0};
    std::string error;
    if (!witness.start(
            4096, [&](const float*, std::size_t) { ++buffers; }, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    const bool flowed = test::waitUntil([&] { return buffers.load() >= 3; });
    witness.stop();
    return flowed;
}

TEST(PulseAudioInputTest, DeliversFixedBuffersAtTheSourceRateAndNothingAfterStop) {
    PulseAudioInput input;
    std::string error;
    const auto rate = input.inputSampleRate(error);
    ASSERT_TRUE(rate) << error;
    EXPECT_EQ(*rate, 48000.0) << "the session's null sink runs at 48 kHz";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::mutex mutex;
        std::vector<std::size_t> sizes;
        std::atomic<bool> stopped{false};
        std::atomic<int> deliveredAfterStop{0};
        ASSERT_TRUE(input.start(
            4096,
            [&](const float*, std::size_t frames) {
                if (stopped) ++deliveredAfterStop;
                std::lock_guard lock(mutex);
                sizes.push_back(frames);
            },
            error))
            << error;
        EXPECT_TRUE(test::waitUntil([&] {
            std::lock_guard lock(mutex);
            return sizes.size() >= 3;
        }));
        input.stop();
        stopped = true;
        ASSERT_TRUE(witnessMoreAudio());
        EXPECT_EQ(deliveredAfterStop.load(), 0);
        std::lock_guard lock(mutex);
        // Every buffer is whole; only the rest handed out at stop may be shorter.
        for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 4096u) << i;
        EXPECT_LE(sizes.back(), 4096u);
    }
    input.stop();  // a second stop does nothing
}

// A socket that accepts connections and never says a word, like a stopped server.
class SilentServer {
  public:
    explicit SilentServer(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(listen(fd_, 8), 0);
    }
    ~SilentServer() { close(fd_); }

  private:
    int fd_ = -1;
};

TEST(PulseAudioInputTest, MissingOrSilentServerIsAnErrorAtStartNotAHang) {
    test::TempDir dir;
    SilentServer silent((dir / "silent").string());
    const std::pair<std::string, std::string> cases[] = {
        {"unix:" + (dir / "missing").string(),
         "cannot connect to the audio server: Connection refused"},
        {"unix:" + (dir / "silent").string(), "the audio server did not answer in time"},
    };
    for (const auto& [server, expected] : cases) {
        SCOPED_TRACE(server);
        PulseAudioOptions options;
        options.server = server;
        options.openTimeout = std::chrono::milliseconds(300);
        PulseAudioInput input(options);
        std::string error;
        EXPECT_FALSE(input.inputSampleRate(error));
        EXPECT_EQ(error, expected);
        error.clear();
        EXPECT_FALSE(input.start(
            4096, [](const float*, std::size_t) {}, error));
        EXPECT_EQ(error, expected);
        input.stop();
    }
}

}  // namespace
}  // namespace nuvrel
