// nuvrel-cli overlay render as a user runs it: the JSON it prints, the PNG it writes (alpha
// kept), and its refusals.
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QImage>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/CliRun.h"
#include "support/TestSupport.h"

namespace nuvrel::test {
namespace {

CliRun overlay(const std::string& arguments) {
    return runProgram(NUVREL_CLI_PATH, "overlay render " + arguments);
}

TEST(OverlayCliTest, RendersTheStateToAPngWithAlphaAndPrintsItsSize) {
    TempDir dir;
    const std::string out = (dir.path() / "pointing.png").string();
    const auto run = overlay(
        "--state pointing --text 'Click Save' --at 20,30 --size 300,120 --out " + shellQuoted(out));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out), (nlohmann::json{{"out", out}, {"size", {300, 120}}}));
    const QImage image(QString::fromStdString(out));
    ASSERT_EQ(image.size(), QSize(300, 120));
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(qAlpha(image.pixel(299, 0)), 0);            // nothing drawn there
    EXPECT_GE(qAlpha(image.pixel(20 + 4, 30 + 2)), 160);  // the arrow's tip
}

TEST(OverlayCliTest, RefusesBadArguments) {
    TempDir dir;
    const std::string out = " --out " + shellQuoted((dir.path() / "x.png").string());
    for (const std::string& args :
         std::vector<std::string>{"--state dancing" + out, "--state message --size 0,10" + out,
                                  "--state message --at 1" + out, std::string("--state message"),
                                  "--text hi" + out, "--state error --bogus 1" + out}) {
        const auto run = overlay(args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.err.find("usage: nuvrel-cli overlay"), std::string::npos) << args;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.png"));
}

}  // namespace
}  // namespace nuvrel::test
