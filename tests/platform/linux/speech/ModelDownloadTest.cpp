// The Whisper model download against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <random>

#include "core/Log.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "platform/linux/speech/ModelDownloader.h"
#include "platform/linux/speech/WhisperProvider.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using test::HttpTestServer;

std::string sha256(const std::string& data) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned i = 0; i < n; ++i) {
        hex += "0123456789abcdef"[d[i] >> 4];
        hex += "0123456789abcdef"[d[i] & 15];
    }
    return hex;
}

// A fake model: the ggml magic, then bytes that do not repeat.
std::string fakeModel(std::size_t size) {
    std::mt19937 rng(7);
    std::string s = "lmgg";
    while (s.size() < size) s += static_cast<char>(rng() & 0xff);
    return s;
}

HttpTestServer::Reply file(const std::string& body) {
    return HttpTestServer::Reply{200, body, "application/octet-stream"};
}

class ModelDownloadTest : public ::testing::Test {
  protected:
    WhisperSettings settings(const std::string& sha = {}) const {
        WhisperSettings s;
        s.program = WhisperProgram::cli;
        s.modelFolder = folder;
        s.modelUrl = server.baseUrl() + "/ggml-base.bin";
        s.modelSha256 = sha;
        return s;
    }
    std::string download(WhisperProvider& provider) {
        progress.clear();
        return provider.downloadModel("base", [this](double p) { progress.push_back(p); });
    }
    std::string error(WhisperProvider& provider) {
        try {
            download(provider);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }

    test::TempDir dir;
    fs::path folder = dir / "cache" / "nuvrel" / "models";
    fs::path finalFile = folder / "ggml-base.bin";
    fs::path partFile = folder / "ggml-base.bin.part";
    HttpTestServer server;
    CurlHttpTransport http;
    std::vector<double> progress;
    const std::string model = fakeModel(3 << 20);
};

TEST_F(ModelDownloadTest, DownloadsWithRisingProgressAndKeepsTheFileForLaterRuns) {
    server.on("GET", "/ggml-base.bin", [&](const auto&) { return file(model); });
    WhisperProvider provider(settings(sha256(model)), http);

    EXPECT_EQ(download(provider), folder.string());

    EXPECT_EQ(test::readFile(finalFile), model);
    EXPECT_FALSE(fs::exists(partFile));
    ASSERT_GE(progress.size(), 5u);
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress.size(), 110u) << "progress is reported in steps, not per chunk";

    // A later start finds the verified file and asks the network nothing.
    EXPECT_EQ(download(provider), folder.string());
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(progress, (std::vector<double>{0.0, 1.0}));
}

// The model decides what we hear: its folder is the user's alone, and a link placed at the
// partial file's name is never written through.
TEST_F(ModelDownloadTest, TheFolderIsPrivateAndThePartialFileNeverALink) {
    server.on("GET", "/ggml-base.bin", [&](const auto&) { return file(model); });
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
    test::writeFile(dir / "victim", "keep");
    fs::create_symlink(dir / "victim", partFile);
    WhisperProvider provider(settings(sha256(model)), http);
    EXPECT_NE(error(provider), "(no error)");
    EXPECT_EQ(test::readFile(dir / "victim"), "keep");
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

    fs::remove(partFile);
    EXPECT_EQ(download(provider), folder.string());
    EXPECT_EQ(test::readFile(finalFile), model);
}

TEST_F(ModelDownloadTest, DroppedConnectionFailsThenTheRetryResumesWhereItStopped) {
    const std::size_t half = model.size() / 2;
    server.onStream(
        "GET", "/ggml-base.bin",
        [&](const auto&, test::ChunkWriter& out) {
            out.write(std::string_view(model).substr(0, half));
            out.drop();
        },
        200, "application/octet-stream");
    WhisperProvider provider(settings(sha256(model)), http);

    EXPECT_EQ(error(provider).rfind("The speech model download failed: ", 0), 0u);
    EXPECT_FALSE(fs::exists(finalFile));
    ASSERT_TRUE(fs::exists(partFile));
    const auto kept = fs::file_size(partFile);
    EXPECT_GT(kept, 0u);

    // A server with ranges: the library answers a Range request with the part asked for.
    server.on("GET", "/ggml-base.bin", [&](const test::RecordedRequest& r) {
        return HttpTestServer::Reply{r.header("Range") ? 206 : 200, model,
                                     "application/octet-stream"};
    });
    LogCapture log;
    EXPECT_EQ(download(provider), folder.string());

    EXPECT_EQ(test::readFile(finalFile), model);
    EXPECT_FALSE(fs::exists(partFile));
    const auto second = server.requests().back();
    EXPECT_EQ(second.header("Range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_TRUE(
        log.contains("[Nuvrel] Resuming the model download at " + std::to_string(kept) + " bytes"));
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress[0], 0.0);
    EXPECT_NEAR(progress[1], static_cast<double>(kept) / static_cast<double>(model.size()), 0.011);
    EXPECT_EQ(progress.back(), 1.0);
}

TEST_F(ModelDownloadTest, ServerWithoutRangesRestartsTheFileCleanly) {
    fs::create_directories(folder);
    test::writeFile(partFile, "stale bytes from an earlier attempt");
    test::RawTcpServer raw("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(model.size()) +
                           "\r\nConnection: close\r\n\r\n" + model);
    auto s = settings(sha256(model));
    s.modelUrl = raw.baseUrl() + "/ggml-base.bin";
    WhisperProvider provider(s, http);

    download(provider);

    EXPECT_EQ(test::readFile(finalFile), model);
    EXPECT_FALSE(fs::exists(partFile));
}

TEST_F(ModelDownloadTest, WrongFilesNeverReachTheFinalName) {
    struct Case {
        const char* name;
        std::string body;
        int status;
        std::string sha;
        std::string error;
    };
    const Case cases[] = {
        {"checksum mismatch", model, 200, sha256("another file"),
         "The downloaded speech model does not match its SHA-256 checksum"},
        {"missing", "", 404, "", "The speech model download failed: HTTP 404"},
        {"not a model", "<html>rate limited</html>", 200, "",
         "The downloaded file is not a Whisper model"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", "/ggml-base.bin", [&](const auto&) {
            return HttpTestServer::Reply{c.status, c.body, "application/octet-stream"};
        });
        WhisperProvider provider(settings(c.sha), http);
        EXPECT_EQ(error(provider), c.error);
        EXPECT_FALSE(fs::exists(finalFile));
        EXPECT_FALSE(fs::exists(partFile)) << "a part proven wrong is not resumed";
    }
}

}  // namespace
}  // namespace nuvrel
