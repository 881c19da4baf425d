// The screen commands of nuvrel-cli, run as the user runs them, and the JSON shapes they print.
#include <gtest/gtest.h>

#include <string>

#include "app/cli/RecordJson.h"
#include "platform/sim/SimWindowSystem.h"
#include "screen/ImageCodec.h"
#include "support/CliRun.h"
#include "support/TestSupport.h"

using namespace nuvrel;

namespace {

using Run = test::CliRun;
using test::shellQuoted;

Run cli(const std::string& arguments) {
    return test::runProgram(NUVREL_CLI_PATH, arguments);
}

void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
    test::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

TEST(ScreenCliTest, ClassifyPrintsTheCategory) {
    struct Case {
        const char* id;
        const char* out;
    };
    for (const Case& c : {Case{"com.google.Chrome", "browser\n"},
                          Case{"com.google.chrome", "native\n"}, Case{"code", "electron\n"}}) {
        const auto r = cli(std::string("classify ") + c.id);
        EXPECT_EQ(r.status, 0) << c.id;
        EXPECT_EQ(r.out, c.out) << c.id;
    }
}

TEST(ScreenCliTest, DhashPrintsSixteenHexDigits) {
    test::TempDir dir;
    writeBytes(
        dir / "grey.jpg",
        ImageCodec::encodeJpeg(*SimWindowSystem::solidImage(640, 480, 90, 90, 90), 85).value());
    auto r = cli("dhash " + shellQuoted((dir / "grey.jpg").string()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0000000000000000\n");

    // One light cell of the 9 x 8 grid; cells line up with JPEG blocks, so no ringing.
    auto corner = std::make_shared<Image>(*SimWindowSystem::solidImage(72, 64, 0, 0, 0));
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 72; ++x) {
            auto* p = corner->rgba.data() + (static_cast<std::size_t>(y) * 72 + x) * 4;
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x < 8 && y < 8 ? 250 : 20);
        }
    }
    writeBytes(dir / "corner.jpg", ImageCodec::encodeJpeg(*corner, 85).value());
    r = cli("dhash " + shellQuoted((dir / "corner.jpg").string()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "8000000000000000\n");

    test::writeFile(dir / "text.jpg", "not a picture");
    r = cli("dhash " + shellQuoted((dir / "text.jpg").string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
    EXPECT_EQ(cli("dhash " + shellQuoted((dir / "missing.jpg").string())).status, 1);
}

TEST(ScreenCliTest, BadArgumentsExitWithTwoAndAUsageLine) {
    for (const char* arguments :
         {"classify", "classify a b", "dhash", "context extra", "ax", "ax list",
          "ax dump --everything", "capture", "capture --display", "capture --out",
          "capture --out x --out y", "capture --window --out x"}) {
        const auto r = cli(arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_EQ(r.out, "") << arguments;
        EXPECT_NE(r.err.find("usage: nuvrel-cli "), std::string::npos) << arguments;
    }
}

TEST(RecordJsonTest, ElementsUseSnakeCaseKeysRectanglesAsArraysAndNullForAbsentValues) {
    // A subrole outside the program's table is written as it was read.
    AXElementInfo e{3,
                    RoleKind::textField,
                    "Search",
                    {10, 20, 300.5, 24},
                    false,
                    "text field",
                    ElementSubrole::fromWire("AXSearchField"),
                    true,
                    false,
                    "query",
                    std::nullopt,
                    "Toolbar",
                    5};
    EXPECT_EQ(cli::toJson(e).dump(),
              R"({"depth":5,"frame":[10.0,20.0,300.5,24.0],"index":3,"is_enabled":false,)"
              R"("is_focused":true,"is_selected":false,"label":"Search","parent_label":"Toolbar",)"
              R"("placeholder":null,"role":"AXTextField","role_description":"text field",)"
              R"("subrole":"AXSearchField","value":"query"})");
    EXPECT_EQ(cli::toJson(std::vector<AXElementInfo>{}).dump(), "[]");
    // Another application's broken text does not break the document.
    e.label = "Sa\xFFve";
    EXPECT_NE(cli::printable(cli::toJson(e))
                  .find("\"label\":\"Sa\xEF\xBF\xBD"
                        "ve\""),
              std::string::npos);
}

TEST(RecordJsonTest, ContextAndCaptureShapes) {
    const AppContext context{"firefox", "Firefox", std::nullopt, AppCategory::browser,
                             true,      "Save",    std::nullopt};
    EXPECT_EQ(cli::toJson(context).dump(),
              R"({"app_name":"Firefox","browser_url":null,"bundle_id":"firefox",)"
              R"("category":"browser","is_modal":true,"modal_title":"Save","window_title":null})");
    CapturedScreen capture;
    capture.screenFrame = {40, 30, 800, 600};
    capture.scaleFactor = 2.0;
    capture.isWindowOnly = true;
    capture.windowTitle = "Document";
    EXPECT_EQ(cli::toJson(capture).dump(),
              R"({"frame":[40.0,30.0,800.0,600.0],"is_window_only":true,"scale":2.0,)"
              R"("window_title":"Document"})");
}

}  // namespace
