// nuvrel-cli ax time and capture time against gtk3-widget-factory in front: the figures come
// from real reads of the application the other subcommands see.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LinuxTestSupport.h"
#include "screen/ImageCodec.h"
#include "support/CliRun.h"
#include "support/TestSupport.h"

namespace nuvrel::test {
namespace {

using Json = nlohmann::json;

class TimingTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        app = startWidgetFactory();
        ASSERT_TRUE(waitForFrontmost(*desktop, app->pid()));
        ASSERT_TRUE(waitForSettledWindow(*desktop, app->pid()));
        waitForTree(*desktop, app->pid(), [](auto& all) {
            return findElement(all, "AXCheckBox", "checkbutton") != nullptr;
        });
    }
    static CliRun cli(const std::string& arguments) {
        return runProgram(NUVREL_CLI_PATH, arguments);
    }
    // The keys in the order the command documents them, each a number.
    static void expectShape(const nlohmann::ordered_json& out,
                            const std::vector<std::string>& keys) {
        ASSERT_TRUE(out.is_object());
        std::vector<std::string> got;
        for (const auto& [key, value] : out.items()) {
            got.push_back(key);
            EXPECT_TRUE(value.is_number()) << key;
        }
        EXPECT_EQ(got, keys);
    }
    std::unique_ptr<ChildProcess> app;
};

TEST_F(TimingTest, AxTimeCountsWhatAxDumpReads) {
    const auto dump = cli("ax dump");
    ASSERT_EQ(dump.status, 0) << dump.err;
    const auto elements = Json::parse(dump.out).size();
    ASSERT_GT(elements, 20u);

    const auto run = cli("ax time --runs 3");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto out = nlohmann::ordered_json::parse(run.out);
    expectShape(out, {"runs", "elements", "median_ms", "min_ms"});
    EXPECT_EQ(out["runs"], 3);
    EXPECT_EQ(out["elements"], elements);
    EXPECT_GT(out["min_ms"].get<double>(), 0.0);
    EXPECT_LE(out["min_ms"].get<double>(), out["median_ms"].get<double>());
}

TEST_F(TimingTest, CaptureTimeMeasuresTheActiveWindowAndItsJpeg) {
    TempDir dir;
    const auto file = (dir / "window.jpg").string();
    // An older picture readable by everyone is replaced by one for this user only.
    writeFile(file, "older picture");
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    const auto shot = cli("capture --out " + shellQuoted(file));
    ASSERT_EQ(shot.status, 0) << shot.err;
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto frame = Json::parse(shot.out)["frame"];
    const std::string saved = readFile(file);
    const auto image = ImageCodec::decode(Bytes(saved.begin(), saved.end()));
    ASSERT_TRUE(image);

    const auto run = cli("capture time");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto out = nlohmann::ordered_json::parse(run.out);
    expectShape(out, {"runs", "median_ms", "min_ms", "width", "height", "jpeg_bytes"});
    EXPECT_EQ(out["runs"], 10);  // the default
    EXPECT_EQ(out["width"], image->width);
    EXPECT_EQ(out["height"], image->height);
    EXPECT_EQ(out["width"], frame[2]);  // the window, not the display
    // The same window at the same quality: the size is close to the saved file's (the window
    // may animate in between).
    const double bytes = out["jpeg_bytes"].get<double>();
    EXPECT_NEAR(bytes, static_cast<double>(saved.size()), 0.25 * static_cast<double>(saved.size()));
    EXPECT_GT(out["min_ms"].get<double>(), 0.0);
    EXPECT_LE(out["min_ms"].get<double>(), out["median_ms"].get<double>());
}

TEST_F(TimingTest, BadRunCountsAreUsageErrors) {
    for (const char* args :
         {"ax time --runs 0", "ax time --runs x", "ax time --runs", "ax time --runs 2 extra",
          "capture time --runs -1", "capture time --frames 3", "ax measure"}) {
        const auto run = cli(args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_TRUE(run.out.empty()) << args;
        EXPECT_NE(run.err.find("usage: nuvrel-cli "), std::string::npos) << args;
    }
}

}  // namespace
}  // namespace nuvrel::test
