// The PulseAudio microphone against the session's audio server (a null sink whose monitor is
// the default source), and against servers that are missing or never answer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "LinuxTestSupport.h"
#include "core/Log.h"
#include "core/runtime/ManualMainQueue.h"
#include "platform/linux/audio/PulseAudioInput.h"
#include "support/TestSupport.h"
#include "voice/AudioCapture.h"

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

// The samples of recorded WAV bytes, read back through libsndfile as the speech engines read them.
std::vector<float> samplesOf(const Bytes& bytes, const std::filesystem::path& scratch) {
    test::writeFile(scratch, std::string(bytes.begin(), bytes.end()));
    SF_INFO info{};
    SNDFILE* file = sf_open(scratch.c_str(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << sf_strerror(nullptr);
        return {};
    }
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

TEST(PulseAudioInputTest, ServerKilledMidRecordingIsToldAndTheRecordingKept) {
    ASSERT_TRUE(test::inDesktopSession()) << "run inside scripts/test-session";
    // A server of this test's own, so that killing it leaves the session's server alone.
    test::TempDir dir;
    const std::string socket = (dir / "native").string();
    test::writeFile(dir / "server.pa",
                    "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket +
                        "\nload-module module-null-sink sink_name=doomed rate=48000 channels=1\n"
                        "set-default-source doomed.monitor\n");
    test::ChildProcess server({"pulseaudio", "-n", "-F", (dir / "server.pa").string(),
                               "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                               "--realtime=no", "--high-priority=no", "--log-target=stderr"},
                              // Off the session bus, where the session's server holds the
                              // PulseAudio name.
                              {"DBUS_SESSION_BUS_ADDRESS=disabled:"});
    PulseAudioOptions options;
    options.server = "unix:" + socket;
    PulseAudioInput input(options);
    std::string error;
    ASSERT_TRUE(test::waitUntil([&] { return input.inputSampleRate(error).has_value(); },
                                std::chrono::seconds(15)))
        << error;
    // Noise into the sink: what the recording kept is then audibly not silence.
    test::ChildProcess noise({"pacat", "--server=" + options.server, "--playback",
                              "--device=doomed", "--format=s16le", "--rate=48000", "--channels=1",
                              "--latency-msec=40", "/dev/urandom"});

    ManualClock clock;
    ManualMainQueue queue{clock};
    test::TempDir temp;
    AudioCapture capture(input, queue, temp.path());
    int loudBuffers = 0;
    auto levels = capture.currentPowerLevel().observe([&](double level) {
        if (level > 0) ++loudBuffers;
    });
    LogCapture log;
    capture.startRecording();
    ASSERT_TRUE(capture.isRecording());
    ASSERT_TRUE(queue.runUntil([&] { return loudBuffers >= 3; }));

    ASSERT_EQ(kill(server.pid(), SIGKILL), 0);
    ASSERT_TRUE(queue.runUntil([&] { return !capture.interruption().get().empty(); }));
    EXPECT_EQ(capture.interruption().get(), "the audio server went away (Connection terminated)");
    EXPECT_TRUE(log.contains(
        "[Nuvrel] Recording interrupted: the audio server went away (Connection terminated)"))
        << ::testing::PrintToString(log.lines());

    const auto bytes = capture.stopRecording();
    ASSERT_TRUE(bytes);
    const auto samples = samplesOf(*bytes, dir / "readback.wav");
    EXPECT_GE(samples.size(), 3u * 4096u);
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](float s) { return s != 0.0f; }));
}

}  // namespace
}  // namespace nuvrel
