// nuvrel-cli's request commands, run as a user runs them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

namespace nuvrel {
namespace {

struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Run cli(const std::string& arguments, const std::string& input = "") {
    test::TempDir dir;
    test::writeFile(dir / "in", input);
    const auto command = std::string(NUVREL_CLI_PATH) + " " + arguments + " <" +
                         quoted((dir / "in").string()) + " >" + quoted((dir / "out").string()) +
                         " 2>" + quoted((dir / "err").string());
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::readFile(dir / "out"),
            test::readFile(dir / "err")};
}

const char* kInput = R"({
  "question": "How do I save?",
  "history": [{"role": "user", "content": "hi"}, {"role": "assistant", "content": "Hello!"}],
  "is_workflow_continuation": true,
  "workflow_step_number": 2,
  "workflow_log": "Goal: \"save\"",
  "app_context": {"bundle_id": "org.gnome.gedit", "app_name": "gedit", "window_title": "notes.txt",
                  "category": "native", "is_modal": false, "modal_title": null, "browser_url": null},
  "elements": [
    {"index": 0, "role": "AXButton", "label": "Save", "frame": [10, 20, 80, 24], "is_enabled": true,
     "role_description": "push button", "subrole": "", "is_focused": false, "is_selected": false,
     "value": null, "placeholder": null, "parent_label": "Toolbar", "depth": 3},
    {"index": 1, "role": "AXStaticText", "label": "notes.txt", "frame": [0, 0, 100, 20]}
  ]
})";

TEST(RequestCli, VisionSizePrintsTheChosenSize) {
    for (const auto& [args, out] : std::vector<std::pair<std::string, std::string>>{
             {"1512 982", "1280x800\n"}, {"2560 1440", "1366x768\n"}, {"800 1280", "1024x768\n"}}) {
        const auto r = cli("vision-size " + args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.out, out) << args;
    }
    for (const char* bad : {"1512", "1512 x", "1.5 2", "1 2 3"}) {
        const auto r = cli(std::string("vision-size ") + bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("usage: nuvrel-cli vision-size W H"), std::string::npos) << r.err;
    }
}

TEST(RequestCli, PromptSystemAndUser) {
    auto r = cli("prompt system --size 1366,768");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("You are Nuvrel")) << r.out;
    EXPECT_NE(r.out.find("A screenshot (1366x768px, top-left origin)"), std::string::npos);
    EXPECT_NE(r.out.find("- Coordinates are pixels in the 1366x768 image, top-left origin.\n"),
              std::string::npos);
    EXPECT_TRUE(r.out.ends_with("respond conversationally, no ---ACTION---.\n")) << r.out;

    r = cli("prompt user", kInput);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Previous conversation:\nuser: hi\nassistant: Hello!\n\nThe user asked: \"How do I "
              "save?\" (This is step 2 of a multi-step workflow. Find the CURRENT step's "
              "target.)\n\nCONTEXT:\nApp: gedit (org.gnome.gedit)\nWindow: \"notes.txt\"\nApp "
              "type: native\n\n\nPrevious steps in this workflow:\nGoal: \"save\"\n\n\n"
              "Interactive UI elements on screen:\n[0] AXButton \"Save\"\n");

    r = cli("prompt user", R"({"question": "q"})");
    EXPECT_EQ(r.out, "The user asked: \"q\"\n");

    for (const auto& [args, input] : std::vector<std::pair<std::string, std::string>>{
             {"prompt system --size 1366x768", ""},
             {"prompt system", ""},
             {"prompt user", "not json"},
             {"prompt user", R"({"question": 5})"},
             {"prompt user", R"({"question": "q", "app_context": {"category": "web"}})"},
             {"prompt other", ""}}) {
        r = cli(args, input);
        EXPECT_EQ(r.status, 2) << args << " " << input;
        EXPECT_NE(r.err.find("usage: nuvrel-cli prompt"), std::string::npos) << r.err;
    }
}

TEST(RequestCli, HintsPrintsTheHintsObject) {
    const auto r = cli("hints", kInput);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out),
              nlohmann::json::parse(R"({"query_keywords":["save","how"],"app_category":"native",
                  "element_count":2,"has_labels":true,"session_depth":2})"));
    EXPECT_EQ(nlohmann::json::parse(cli("hints", R"({"question":"x"})").out)["app_category"],
              "unknown");
    EXPECT_EQ(cli("hints", "[]").status, 2);
}

}  // namespace
}  // namespace nuvrel
