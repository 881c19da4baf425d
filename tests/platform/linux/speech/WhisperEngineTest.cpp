// The Whisper adapters against stand-ins for whisper.cpp's programs: a script that behaves like
// whisper-cli and a small HTTP server that behaves like whisper-server.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/Errors.h"
#include "core/Log.h"
#include "platform/SpeechEngine.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "platform/linux/speech/SpeechEngineChoice.h"
#include "platform/linux/speech/SpeechTestAudio.h"
#include "platform/linux/speech/WhisperCliEngine.h"
#include "platform/linux/speech/WhisperProvider.h"
#include "platform/linux/speech/WhisperServerEngine.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

bool processGone(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    // A zombie waiting for a reaper that never comes counts as gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), {});
    const auto close = content.rfind(')');
    return close != std::string::npos && content.size() > close + 2 && content[close + 2] == 'Z';
}

class WhisperEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(bin);
        fs::create_directories(models);
        writeFile(model, std::string("lmgg") + std::string(64, '\1'));
        fs::copy_file(NUVREL_WHISPER_CLI_STUB, bin / "whisper-cli");
        writeTone();
    }

    WhisperSettings settings(WhisperProgram program) const {
        WhisperSettings s;
        s.program = program;
        s.programPath = program == WhisperProgram::cli ? (bin / "whisper-cli").string()
                                                       : std::string(NUVREL_WHISPER_SERVER_STUB);
        s.modelFolder = models;
        s.transcribeLimit = std::chrono::seconds(20);
        s.serverStartLimit = std::chrono::seconds(20);
        return s;
    }

    void writeTone() { test::writeToneWav(recording, 48000, 0.5); }

    test::TempDir dir;
    fs::path bin = dir / "bin";
    fs::path models = dir / "models";
    std::string model = (models / "ggml-base.bin").string();
    std::string recording = (dir / "nuvrel_recording.wav").string();
    CurlHttpTransport http;
};

void expectSpeechWav(const std::string& path) {
    const auto shape = test::wavShape(path);
    EXPECT_EQ(shape.rate, 16000);
    EXPECT_EQ(shape.channels, 1);
    EXPECT_EQ(shape.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_NEAR(shape.frames, 8000, 16);
}

TEST_F(WhisperEngineTest, CliGetsArgumentsAndA16kHzFileAndItsLinesBecomeOneText) {
    writeFile(bin / "stub.conf", "ok  hello there|how are you  |\n");
    WhisperCliEngine engine(settings(WhisperProgram::cli), model);

    const auto results = engine.transcribe(recording);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, "hello there how are you");
    const auto args = lines(readFile(bin / "args.txt"));
    ASSERT_EQ(args.size(), 10u);
    const fs::path scratch = fs::path(args[9]).parent_path();
    EXPECT_EQ(args, (std::vector<std::string>{"-m", model, "-l", "en", "-nt", "-otxt", "-of",
                                              (scratch / "transcript").string(), "-f",
                                              (scratch / "audio.wav").string()}));
    expectSpeechWav((bin / "received.wav").string());
    EXPECT_FALSE(fs::exists(scratch)) << "the private folder is removed after each recording";
}

TEST_F(WhisperEngineTest, CliExitCodesBecomeErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"exit 1", "Whisper rejected its arguments (exit code 1)"},
        {"exit 3", "Whisper could not load the model (exit code 3)"},
        {"exit 10", "Whisper could not decode the recording (exit code 10)"},
        {"exit 42", "Whisper failed (exit code 42)"},
        {"silent", "Whisper produced no transcript"},
    };
    WhisperCliEngine engine(settings(WhisperProgram::cli), model);
    for (const auto& [conf, expected] : cases) {
        SCOPED_TRACE(conf);
        writeFile(bin / "stub.conf", std::string(conf) + "\n");
        LogCapture log;
        EXPECT_EQ(errorOf([&] { engine.transcribe(recording); }), expected);
        if (std::string(conf) == "exit 3") {
            EXPECT_TRUE(log.contains(
                "[Nuvrel] whisper-cli failed (exit code 3): error: failed to initialize whisper "
                "context"));
        }
    }
}

TEST_F(WhisperEngineTest, CliOverItsTimeLimitIsEndedWithWhatItStarted) {
    writeFile(bin / "stub.conf", "hang\n");
    auto s = settings(WhisperProgram::cli);
    // Long beside the few milliseconds the stub needs to start its child and note both pids.
    s.transcribeLimit = std::chrono::seconds(2);
    WhisperCliEngine engine(s, model);

    EXPECT_EQ(errorOf([&] { engine.transcribe(recording); }),
              "Whisper did not finish within 2 seconds");

    std::istringstream pids(readFile(bin / "pids.txt"));
    pid_t script = 0, child = 0;
    pids >> script >> child;
    ASSERT_GT(child, 0);
    EXPECT_TRUE(test::waitUntil([&] { return processGone(script) && processGone(child); }));
}

TEST_F(WhisperEngineTest, ServerIsStartedOnceWaitedForAndAskedForEachRecording) {
    writeFile(models / "server.conf", "loading 2\ntext  hello world\n");
    WhisperProvider provider(settings(WhisperProgram::server), http);

    LogCapture log;
    auto engine = provider.createEngine(models.string());
    const auto baseUrl = dynamic_cast<WhisperServerEngine&>(*engine).baseUrl();

    EXPECT_EQ(engine->transcribe(recording).at(0).text, " hello world");
    EXPECT_EQ(engine->transcribe(recording).at(0).text, " hello world");
    const auto args = lines(readFile(models / "server-args.txt"));
    const std::string origin = "http://127.0.0.1:";
    ASSERT_EQ(baseUrl.rfind(origin, 0), 0u) << baseUrl;
    const std::string port =
        baseUrl.substr(origin.size(), baseUrl.find('/', origin.size()) - origin.size());
    const std::string requestPath = baseUrl.substr(origin.size() + port.size());
    EXPECT_EQ(args, (std::vector<std::string>{"-m", model, "--host", "127.0.0.1", "--port", port,
                                              "--request-path", requestPath, "-l", "en"}));
    EXPECT_EQ(readFile(models / "server-request.txt"), "format=json\n");
    expectSpeechWav((models / "server-received.wav").string());
    EXPECT_TRUE(log.contains("[Nuvrel] Whisper server ready on port " + port));

    engine.reset();
    HttpRequest probe;
    probe.url = baseUrl + "/health";
    probe.timeoutSeconds = 2;
    EXPECT_THROW(http.send(probe, CancelToken()), TransportError)
        << "the server stops with its engine";
}

// Anything on this machine reaches a loopback port, a web page in the browser included. The
// server's endpoints (the one that loads another model among them) sit under a random path
// that differs for every server: a request to the well-known paths, cross-origin or not, finds
// nothing.
TEST_F(WhisperEngineTest, ServerEndpointsAreBelowAPathOnlyTheEngineKnows) {
    WhisperProvider provider(settings(WhisperProgram::server), http);
    auto engine = provider.createEngine(models.string());
    auto other = provider.createEngine(models.string());
    const auto baseUrl = dynamic_cast<WhisperServerEngine&>(*engine).baseUrl();
    const auto otherUrl = dynamic_cast<WhisperServerEngine&>(*other).baseUrl();
    const std::string origin = baseUrl.substr(0, baseUrl.find('/', std::string("http://").size()));
    const std::string secret = baseUrl.substr(origin.size() + 1);
    EXPECT_EQ(secret.size(), 32u);  // 128 bits in hex
    EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << secret;
    EXPECT_NE(otherUrl.substr(otherUrl.rfind('/')), "/" + secret);

    for (const char* path : {"/load", "/inference", "/health", "/"}) {
        SCOPED_TRACE(path);
        HttpRequest request;
        request.method =
            std::string(path) == "/health" || std::string(path) == "/" ? "GET" : "POST";
        request.url = origin + path;
        request.headers = {{"Origin", "http://attacker.example"},
                           {"Content-Type", "multipart/form-data; boundary=x"}};
        request.body =
            "--x\r\nContent-Disposition: form-data; name=\"model\"; "
            "filename=\"m.bin\"\r\n\r\n/tmp/their-model.bin\r\n--x--\r\n";
        request.timeoutSeconds = 5;
        EXPECT_EQ(http.send(request, CancelToken()).status, 404);
    }
    EXPECT_FALSE(fs::exists(models / "server-load.txt"));
    EXPECT_EQ(engine->transcribe(recording).at(0).text, "stub transcription");
}

TEST_F(WhisperEngineTest, ServerFailuresBecomeErrors) {
    WhisperProvider provider(settings(WhisperProgram::server), http);

    writeFile(models / "server.conf", "exit 3\n");
    EXPECT_EQ(errorOf([&] { provider.createEngine(models.string()); }),
              "Whisper could not load the model (exit code 3)");

    writeFile(models / "server.conf", "status 500\n");
    auto engine = provider.createEngine(models.string());
    EXPECT_EQ(errorOf([&] { engine->transcribe(recording); }),
              "The Whisper server answered HTTP 500: failed to process audio");

    // Started fine, then gone or confused while answering a recording.
    writeFile(models / "server.conf", "crash\n");
    engine = provider.createEngine(models.string());
    EXPECT_EQ(errorOf([&] { engine->transcribe(recording); }),
              "Whisper stopped unexpectedly (signal 9)");
    writeFile(models / "server.conf", "notext\n");
    engine = provider.createEngine(models.string());
    EXPECT_EQ(errorOf([&] { engine->transcribe(recording); }),
              "The Whisper server's answer has no text");

    auto slow = settings(WhisperProgram::server);
    slow.serverStartLimit = std::chrono::milliseconds(500);
    writeFile(models / "server.conf", "loading 100000\n");
    EXPECT_EQ(errorOf([&] { WhisperServerEngine(slow, model, http); }),
              "The Whisper server did not start within 0.5 seconds");
}

TEST_F(WhisperEngineTest, RecordingWithoutSamplesIsEmptyTextWithoutAskingWhisper) {
    // What a capture whose input never started leaves: a WAV header and no audio.
    test::writeToneWav(recording, 48000, 0);
    writeFile(bin / "stub.conf", "exit 3\n");
    writeFile(models / "server.conf", "status 500\n");
    WhisperCliEngine cli(settings(WhisperProgram::cli), model);
    WhisperServerEngine server(settings(WhisperProgram::server), model, http);
    EXPECT_EQ(cli.transcribe(recording).at(0).text, "");
    EXPECT_EQ(server.transcribe(recording).at(0).text, "");
    EXPECT_FALSE(fs::exists(bin / "args.txt"));
}

TEST_F(WhisperEngineTest, EngineIsNotMadeFromAMissingOrForeignModelFile) {
    WhisperProvider provider(settings(WhisperProgram::cli), http);
    writeFile(model, "<html>not found</html>");
    EXPECT_EQ(errorOf([&] { provider.createEngine(models.string()); }),
              "The Whisper model " + model + " is missing or damaged");
    fs::remove(model);
    EXPECT_EQ(errorOf([&] { provider.createEngine(models.string()); }),
              "The Whisper model " + model + " is missing or damaged");
}

// The engine choice: an explicit setting wins over PATH, the command line program over the
// server, and PocketSphinx when there is no Whisper at all.
TEST(SpeechEngineChoiceTest, PicksWhisperWhenAvailableElsePocketSphinxAndLogsIt) {
    test::TempDir dir;
    const fs::path none = dir / "none", cliOnly = dir / "cli", both = dir / "both",
                   serverOnly = dir / "server";
    for (const auto& d : {none, cliOnly, both, serverOnly}) fs::create_directories(d);
    auto program = [](const fs::path& p, bool executable) {
        writeFile(p, "#!/bin/sh\nexit 0\n");
        fs::permissions(p, executable ? fs::perms::owner_all : fs::perms::owner_read);
    };
    program(cliOnly / "whisper-cli", true);
    program(both / "whisper-cli", true);
    program(both / "whisper-server", true);
    program(serverOnly / "whisper-server", true);
    program(dir / "not-executable", false);

    struct Case {
        std::string name;
        std::map<std::string, std::string> env;
        std::string provider;  // "PocketSphinx", "server <path>", "cli <path>"
        std::vector<std::string> log;
    };
    const std::string cli = (cliOnly / "whisper-cli").string();
    const std::string server = (serverOnly / "whisper-server").string();
    const std::string bothCli = (both / "whisper-cli").string();
    const std::string bad = (dir / "not-executable").string();
    const Case cases[] = {
        {"nothing",
         {{"PATH", none.string()}},
         "PocketSphinx",
         {"[Nuvrel] Speech engine: PocketSphinx (no whisper-server or whisper-cli found)"}},
        {"cli on PATH",
         {{"PATH", none.string() + ":" + cliOnly.string()}},
         "cli " + cli,
         {"[Nuvrel] Speech engine: Whisper (whisper-cli " + cli + ")"}},
        {"command line preferred: it listens on nothing",
         {{"PATH", both.string()}},
         "cli " + bothCli,
         {"[Nuvrel] Speech engine: Whisper (whisper-cli " + bothCli + ")"}},
        {"the server when it is all there is",
         {{"PATH", serverOnly.string()}},
         "server " + server,
         {"[Nuvrel] Speech engine: Whisper (whisper-server " + server + ")"}},
        {"setting wins",
         {{"PATH", both.string()}, {"NUVREL_WHISPER_CLI", cli}},
         "cli " + cli,
         {"[Nuvrel] Speech engine: Whisper (whisper-cli " + cli + ")"}},
        {"name looked up on PATH",
         {{"PATH", both.string()}, {"NUVREL_WHISPER_CLI", "whisper-cli"}},
         "cli " + bothCli,
         {"[Nuvrel] Speech engine: Whisper (whisper-cli " + bothCli + ")"}},
        {"bad setting skipped",
         {{"PATH", cliOnly.string()}, {"NUVREL_WHISPER_SERVER", bad}},
         "cli " + cli,
         {"[Nuvrel] NUVREL_WHISPER_SERVER is not an executable program: " + bad,
          "[Nuvrel] Speech engine: Whisper (whisper-cli " + cli + ")"}},
        {"setting names nothing",
         {{"PATH", none.string()}, {"NUVREL_WHISPER_CLI", "whisper-nothing"}},
         "PocketSphinx",
         {"[Nuvrel] NUVREL_WHISPER_CLI is not an executable program: whisper-nothing",
          "[Nuvrel] Speech engine: PocketSphinx (no whisper-server or whisper-cli found)"}},
        {"no home for the model",
         {{"PATH", cliOnly.string()}, {"HOME", ""}},
         "PocketSphinx",
         {"[Nuvrel] Speech engine: PocketSphinx (no HOME for the Whisper model)"}},
    };
    CurlHttpTransport http;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        auto env = c.env;
        env.try_emplace("HOME", dir.path().string());
        auto provider = makeSpeechEngineProvider(http, MapEnvironment(env));
        std::string got = provider->name();
        if (auto* whisper = dynamic_cast<WhisperProvider*>(provider.get())) {
            got = (whisper->settings().program == WhisperProgram::server ? "server " : "cli ") +
                  whisper->settings().programPath;
        }
        EXPECT_EQ(got, c.provider);
        EXPECT_EQ(log.lines(), c.log);
    }
}

TEST(WhisperSettingsTest, ModelFolderIsInTheUserCache) {
    const std::pair<std::map<std::string, std::string>, std::string> cases[] = {
        {{{"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}}, "/c/nuvrel/models"},
        {{{"XDG_CACHE_HOME", "relative"}, {"HOME", "/h"}}, "/h/.cache/nuvrel/models"},
        {{{"HOME", "/h"}}, "/h/.cache/nuvrel/models"},
        // No home of the user's own: no folder, never a shared one such as /tmp.
        {{}, ""},
        {{{"HOME", "relative"}}, ""},
        {{{"XDG_CACHE_HOME", "relative"}}, ""},
    };
    for (const auto& [env, folder] : cases) {
        const auto s = WhisperSettings::fromEnvironment(MapEnvironment(env));
        EXPECT_EQ(s.modelFolder, folder);
    }
}

TEST(WhisperSettingsTest, ModelChecksumIsPinnedForTheDefaultSource) {
    const std::string base = "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe";
    struct Case {
        std::string url, sha, variant, expected;
    } cases[] = {
        {"", "", "base", base},
        {"", "", "small.en", "c6138d6d58ecc8322097e0f987c32f1be8bb0a18532a3f88f734d1bbf9c41e5d"},
        {"", "", "large-v9", ""},      // unknown: only the ggml header is checked
        {"", "ab12", "base", "ab12"},  // a configured checksum wins
        // A source of the user's own has no published checksum to compare with.
        {"https://models.example/ggml-base.bin", "", "base", ""},
        {"https://models.example/ggml-base.bin", "cd34", "base", "cd34"},
    };
    for (const auto& c : cases) {
        WhisperSettings s;
        s.modelUrl = c.url;
        s.modelSha256 = c.sha;
        EXPECT_EQ(s.checksumFor(c.variant), c.expected) << c.url << " " << c.variant;
    }
}

}  // namespace
}  // namespace nuvrel
