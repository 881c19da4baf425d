// The orchestrator's timelines on the simulated desktop: virtual time, an in-memory model and
// backend, the real overlay and companion models. Each case is a scenario and the report it
// produces.

#include <gtest/gtest.h>

#include "ScenarioTestSupport.h"
#include "app/simulate/Scenario.h"

namespace nuvrel::test {
namespace {

const std::string kSave = clickReply("Click 'Save' in the top right.", 1130, 25, true);
const std::string kOpen = clickReply("Click 'Open' on the left.", 50, 25, true);

Json ask(std::int64_t at, const std::string& speech, std::int64_t hold = 1000) {
    return Json::array({{{"at", at}, {"do", "press"}},
                        {{"at", at + hold}, {"do", "release"}, {"speech", speech}}});
}

Json scenarioWith(Json events, Json replies, std::int64_t until) {
    Json s = editorScenario();
    s["events"] = Json::array();
    for (const auto& group : events)
        for (const auto& e : group) s["events"].push_back(e);
    s["replies"] = std::move(replies);
    s["until"] = until;
    return s;
}

// Flights to an answer (early flights during streaming carry the element's label only).
std::vector<Json> answerFlights(const Timeline& t, const std::string& prefix = "") {
    std::vector<Json> out;
    for (const auto& f : t.with("flight_to")) {
        const std::string caption = f["caption"];
        if (caption.find(' ') != std::string::npos && caption.starts_with(prefix)) out.push_back(f);
    }
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(OrchestratorTest, LocatedAnswerFliesShowsButtonsLogsAndLearnsFromThumbsUp) {
    Json s = scenarioWith(
        Json::array({ask(0, "where do I save"),
                     Json::array({{{"at", 4000}, {"do", "feedback"}, {"value", "good"}}})}),
        Json::array({kSave}), 8000);
    s["companion"] = false;
    const Timeline t = simulate(s);

    const auto requests = t.with("model_request");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0]["model_request"]["user_text"].get<std::string>().find(
                  "The user asked: \"where do I save\""),
              std::string::npos);
    EXPECT_EQ(requests[0]["model_request"]["elements"], 2);
    // The history given to the router ends with the question being asked.
    EXPECT_NE(
        requests[0]["model_request"]["user_text"].get<std::string>().find("user: where do I save"),
        std::string::npos);

    // The press switched the companion on; it listens, follows, thinks, flies, points.
    const auto companions = t.with("companion");
    ASSERT_FALSE(companions.empty());
    EXPECT_EQ(companions.front()["active"], true);
    EXPECT_TRUE(t.timeOf("companion", Json("pointing")).has_value());
    // An early flight to the element the streaming caption names, then the answer's flight.
    ASSERT_EQ(t.with("flight_to").size(), 2u);
    EXPECT_EQ(t.with("flight_to")[0]["caption"], "Save");
    EXPECT_EQ(t.with("flight_to")[1]["flight_to"], Json::array({1130, 25}));
    EXPECT_EQ(t.with("flight_to")[1]["caption"], "Click 'Save' in the top right.");
    EXPECT_FALSE(t.with("streaming").empty());

    const auto buttons = t.with("feedback_buttons");
    ASSERT_FALSE(buttons.empty());
    EXPECT_EQ(buttons[0]["feedback_buttons"], Json::array({1130, 25}));

    const auto interactions = t.with("interaction");
    ASSERT_EQ(interactions.size(), 1u);
    EXPECT_EQ(interactions[0]["interaction"]["question"], "where do I save");
    EXPECT_EQ(interactions[0]["interaction"]["tier"], 3);
    EXPECT_EQ(interactions[0]["interaction"]["is_multi_step"], false);
    EXPECT_TRUE(t.logged("[Nuvrel][I] Result: tier=3 confidence=0.90 caption=<30c>"));

    ASSERT_EQ(t.with("feedback").size(), 1u);
    EXPECT_EQ(t.with("feedback")[0]["feedback"], "good");
    ASSERT_EQ(t.with("mapping").size(), 1u);
    EXPECT_EQ(t.with("mapping")[0]["mapping"], "save");
    EXPECT_EQ(t.with("mapping")[0]["label"], "Save");
    EXPECT_TRUE(t.loggedPrefix("[Nuvrel] Feedback: good for interaction "));
}

TEST(OrchestratorTest, LearnedMappingAnswersWithoutTheModelAndThumbsDownWeakensIt) {
    Json s = scenarioWith(
        Json::array({ask(0, "where do I save"),
                     Json::array({{{"at", 4000}, {"do", "feedback"}, {"value", "bad"}}})}),
        Json::array(), 8000);
    s["mappings"] = {{{"app_bundle_id", "org.gnome.TextEditor"},
                      {"query_pattern", "save"},
                      {"element_label", "Save"},
                      {"element_role", "AXButton"},
                      {"good_count", 5},
                      {"bad_count", 0}}};
    const Timeline t = simulate(s);
    EXPECT_TRUE(t.with("model_request").empty());
    ASSERT_EQ(t.with("interaction").size(), 1u);
    EXPECT_EQ(t.with("interaction")[0]["interaction"]["tier"], 0);
    ASSERT_EQ(t.with("mapping").size(), 1u);
    EXPECT_EQ(t.with("mapping")[0]["mapping"], "downvote");
    EXPECT_EQ(t.with("mapping")[0]["label"], "Save");
}

TEST(OrchestratorTest, SupersededQuestionIsNeverShownLoggedOrRecorded) {
    // The first reply is still streaming when the second question is released.
    const Timeline t = simulate(
        scenarioWith(Json::array({ask(0, "where do I save"), ask(1100, "where do I open", 200)}),
                     Json::array({kSave, kOpen}), 8000));
    ASSERT_EQ(t.with("model_request").size(), 2u);
    ASSERT_EQ(t.with("interaction").size(), 1u);
    EXPECT_EQ(t.with("interaction")[0]["interaction"]["question"], "where do I open");
    const auto flights = answerFlights(t);
    ASSERT_EQ(flights.size(), 1u);
    EXPECT_EQ(flights[0]["caption"], "Click 'Open' on the left.");
    const auto logs = t.logs();
    EXPECT_EQ(
        std::count_if(logs.begin(), logs.end(),
                      [](const std::string& l) { return l.starts_with("[Nuvrel][I] Result:"); }),
        1);
}

TEST(OrchestratorTest, ImplicitNegativeFeedbackOnlyWithinThreeSecondsAndWithoutExplicitFeedback) {
    const auto shownAt = [] {
        const Timeline first =
            simulate(scenarioWith(Json::array({ask(0, "where do I save")}), {kSave}, 6000));
        return *first.timeOf("interaction");
    }();
    struct Case {
        std::int64_t delay;
        std::optional<std::string> explicitFeedback;
        std::vector<std::string> recorded;
    };
    for (const Case& c :
         {Case{2000, std::nullopt, {"implicit_bad"}}, Case{2999, std::nullopt, {"implicit_bad"}},
          Case{3000, std::nullopt, {}}, Case{2000, "bad", {"bad"}}, Case{2000, "good", {"good"}}}) {
        Json events = Json::array({ask(0, "where do I save")});
        if (c.explicitFeedback) {
            events.push_back(Json::array(
                {{{"at", shownAt + 500}, {"do", "feedback"}, {"value", *c.explicitFeedback}}}));
        }
        events.push_back(Json::array({{{"at", shownAt + c.delay}, {"do", "press"}}}));
        const Timeline t = simulate(scenarioWith(events, {kSave}, shownAt + c.delay + 2000));
        std::vector<std::string> recorded;
        for (const auto& line : t.with("feedback")) recorded.push_back(line["feedback"]);
        EXPECT_EQ(recorded, c.recorded) << "press " << c.delay << " ms after the answer";
    }
}

TEST(OrchestratorTest, PressGates) {
    struct Case {
        const char* name;
        Json changes;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"not configured",
         {{"router_key", ""}},
         "message: Sign in from the Nuvrel icon in the tray to get started"},
        {"permission missing",
         {{"permissions", false}},
         "message: Open Nuvrel from its tray icon to finish setup"},
        {"downloading",
         {{"voice_model", {{"downloading", 0.456}}}},
         "message: Voice model downloading (45%) \u2014 try again in a moment"},
        {"loading",
         {{"voice_model", "loading"}},
         "message: Voice model loading \u2014 try again in a moment"},
        {"not loaded",
         {{"voice_model", "not_loaded"}},
         "message: Voice model not ready \u2014 try again in a moment"},
        {"failed",
         {{"voice_model", {{"error", "disk full"}}}},
         "error: Voice model failed: disk full"},
    };
    for (const auto& c : cases) {
        Json s = scenarioWith(Json::array({ask(0, "where do I save")}), {kSave}, 3000);
        s.update(c.changes);
        const Timeline t = simulate(s);
        EXPECT_TRUE(contains(t.overlays(), c.shown)) << c.name;
        EXPECT_TRUE(t.with("model_request").empty()) << c.name;
        EXPECT_TRUE(t.with("interaction").empty()) << c.name;
    }
}

TEST(OrchestratorTest, WhatWasHeard) {
    // Only spaces and line breaks.
    Timeline t = simulate(scenarioWith(Json::array({ask(0, " \n ")}), {kSave}, 3000));
    EXPECT_TRUE(contains(t.overlays(), "message: Couldn't hear you \u2014 try again"));
    EXPECT_TRUE(t.logged("[Nuvrel][I] Transcription: <0c>"));
    EXPECT_TRUE(t.with("model_request").empty());

    // Nothing recorded at all: the overlay is cleared and nothing is transcribed.
    Json none = scenarioWith(Json::array({ask(0, "x")}), {kSave}, 3000);
    none["events"][1].erase("speech");
    t = simulate(none);
    EXPECT_FALSE(t.loggedPrefix("[Nuvrel][I] Transcription"));
    EXPECT_TRUE(t.with("model_request").empty());
}

TEST(OrchestratorTest, CaptureTakenAtPressOrFreshWhenThePressHadNone) {
    // The press-time capture wins over what the screen shows at release.
    Json s = scenarioWith(Json::array({ask(0, "where do I save")}), {kSave}, 4000);
    Json later = s["screen"];
    later["elements"] = Json::array();
    s["events"].push_back({{"at", 500}, {"do", "screen"}, {"screen", later}});
    Timeline t = simulate(s);
    ASSERT_EQ(t.with("model_request").size(), 1u);
    EXPECT_EQ(t.with("model_request")[0]["model_request"]["elements"], 2);

    // A press-time capture that found no application keeps what it found (no elements, an
    // unknown application), even when one is frontmost by the release.
    Json fresh = s;
    fresh.erase("screen");
    fresh["events"][2]["screen"] = editorScenario()["screen"];
    t = simulate(fresh);
    ASSERT_EQ(t.with("model_request").size(), 1u);
    EXPECT_EQ(t.with("model_request")[0]["model_request"]["elements"], 0);
    EXPECT_NE(t.with("model_request")[0]["model_request"]["user_text"].get<std::string>().find(
                  "App: Unknown (unknown)"),
              std::string::npos);
}

const std::string kStep1 = clickReply("Open the file menu.", 50, 25, false);

TEST(OrchestratorTest, WorkflowStepOneThenAutomaticAdvanceThenLastStep) {
    const Timeline t = simulate(scenarioWith(
        Json::array({ask(0, "how do I save a copy")}),
        {kStep1, clickReply("Now click Save.", 1130, 25, false), "That is all."}, 20000));
    const auto flights = answerFlights(t, "Step ");
    ASSERT_EQ(flights.size(), 2u);
    EXPECT_EQ(flights[0]["caption"], "Step 1: Open the file menu.");
    // A located step is captioned after the element it snapped to.
    EXPECT_EQ(flights[1]["caption"], "Step 2: Click 'Save'");
    // Five seconds after step 1 appeared, the next step was asked for.
    const auto requests = t.with("model_request");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1]["t"].get<std::int64_t>() - flights[0]["t"].get<std::int64_t>(), 5000);
    EXPECT_TRUE(contains(t.overlays(), "message: Step 3: That is all. (press again to retry)"));
    EXPECT_TRUE(t.logged("[Nuvrel] Auto-advancing workflow step 2"));
    EXPECT_TRUE(t.logged("[Nuvrel][I] Workflow started for: <20c> (isFinalStep=0)"));
    // No feedback buttons for any step; only the first answer is logged.
    for (const auto& b : t.with("feedback_buttons")) EXPECT_TRUE(b["feedback_buttons"].is_null());
    ASSERT_EQ(t.with("interaction").size(), 1u);
    EXPECT_EQ(t.with("interaction")[0]["interaction"]["is_multi_step"], true);
    EXPECT_EQ(t.with("interaction")[0]["interaction"]["caption"], "Step 1: Open the file menu.");
}

TEST(OrchestratorTest, ShortPressBoundaryInAWorkflow) {
    const auto shownAt =
        answerFlights(
            simulate(scenarioWith(Json::array({ask(0, "how do I save a copy")}), {kStep1}, 4000)))
            .at(0)["t"]
            .get<std::int64_t>();
    for (const auto& [hold, isShort] : {std::pair{490, true}, std::pair{500, false}}) {
        const Timeline t = simulate(scenarioWith(
            Json::array(
                {ask(0, "how do I save a copy"), ask(shownAt + 1000, "where do I open", hold)}),
            {kStep1, clickReply("Now click Save.", 1130, 25, false), kOpen}, shownAt + 4000));
        EXPECT_EQ(t.loggedPrefix("[Nuvrel] Short press (0.49s)"), isShort) << hold;
        const auto requests = t.with("model_request");
        ASSERT_EQ(requests.size(), 2u) << hold;
        const std::string text = requests[1]["model_request"]["user_text"];
        EXPECT_EQ(text.find("This is step 2") != std::string::npos, isShort) << hold;
        EXPECT_EQ(text.find("where do I open") != std::string::npos, !isShort) << hold;
        // A spoken question ends the workflow before it is resolved.
        EXPECT_EQ(t.logged("[Nuvrel][I] clearWorkflow called (was goal=<20c>, step=1)"), !isShort)
            << hold;
    }
}

TEST(OrchestratorTest, SilenceDuringAWorkflowKeepsIt) {
    const auto shownAt =
        answerFlights(
            simulate(scenarioWith(Json::array({ask(0, "how do I save a copy")}), {kStep1}, 4000)))
            .at(0)["t"]
            .get<std::int64_t>();
    const Timeline t = simulate(
        scenarioWith(Json::array({ask(0, "how do I save a copy"), ask(shownAt + 500, " ", 1000),
                                  ask(shownAt + 2000, "", 200)}),
                     {kStep1, clickReply("Now click Save.", 1130, 25, false)}, shownAt + 4000));
    EXPECT_TRUE(contains(t.overlays(), "message: Couldn't hear you \u2014 try again"));
    EXPECT_FALSE(t.loggedPrefix("[Nuvrel][I] clearWorkflow called (was goal=<20c>"));
    // The short press after it still advances the same workflow.
    EXPECT_TRUE(t.loggedPrefix("[Nuvrel] Short press (0.20s)"));
    const auto requests = t.with("model_request");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1]["model_request"]["user_text"].get<std::string>().find("This is step 2"),
              std::string::npos);
}

TEST(OrchestratorTest, StepFailureLeavesTheWorkflowWaiting) {
    const Timeline t =
        simulate(scenarioWith(Json::array({ask(0, "how do I save a copy")}),
                              {kStep1, {{"status", 500}, {"body", "exploded"}}}, 20000));
    const auto errors = t.with("overlay");
    bool failed = false;
    for (const auto& o : t.overlays()) failed = failed || o.starts_with("error: Step failed: ");
    EXPECT_TRUE(failed);
    EXPECT_TRUE(t.loggedPrefix("[Nuvrel] Workflow step error: "));
    // Nothing further is asked by itself.
    EXPECT_EQ(t.with("model_request").size(), 2u);
}

TEST(OrchestratorTest, TwoQuickShortPressesShowOnlyTheSecondStep) {
    const auto shownAt =
        answerFlights(
            simulate(scenarioWith(Json::array({ask(0, "how do I save a copy")}), {kStep1}, 4000)))
            .at(0)["t"]
            .get<std::int64_t>();
    const Timeline t = simulate(
        scenarioWith(Json::array({ask(0, "how do I save a copy"), ask(shownAt + 1000, "", 200),
                                  ask(shownAt + 1300, "", 200)}),
                     {kStep1, clickReply("First copy.", 50, 25, false),
                      clickReply("Second copy.", 1130, 25, false), "Done."},
                     shownAt + 8000));
    const auto requests = t.with("model_request");
    ASSERT_GE(requests.size(), 3u);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_NE(
            requests[i]["model_request"]["user_text"].get<std::string>().find("This is step 2"),
            std::string::npos);
    }
    const auto flights = answerFlights(t, "Step ");
    ASSERT_EQ(flights.size(), 2u);
    EXPECT_EQ(flights[1]["caption"], "Step 2: Click 'Save'");
    // The automatic advance that follows asks for step 3.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_NE(requests[3]["model_request"]["user_text"].get<std::string>().find("This is step 3"),
              std::string::npos);
}

TEST(OrchestratorTest, ActModeTogglesActsAndReports) {
    Json s = scenarioWith(
        Json::array({Json::array({{{"at", 0}, {"do", "act_toggle"}}}), ask(3000, "save my notes")}),
        {"Saving.\n---ACTION---\naction=click\nx=1130\ny=25", "All saved."}, 10000);
    s["companion"] = false;
    const Timeline t = simulate(s);
    const auto overlays = t.overlays();
    EXPECT_TRUE(contains(overlays, "message: Agentic mode on"));
    EXPECT_TRUE(contains(overlays, "message: All saved."));
    ASSERT_EQ(t.with("posted").size(), 1u);
    const std::string description = t.with("posted")[0]["posted"];
    EXPECT_TRUE(contains(overlays, "message: " + description));
    EXPECT_TRUE(t.logged("[Nuvrel] Act mode toggled on"));
    // No highlight, no feedback buttons, no interaction for act mode.
    EXPECT_TRUE(t.with("flight_to").empty());
    EXPECT_TRUE(t.with("interaction").empty());
    // The toggle switched the companion on and it stays on.
    EXPECT_EQ(t.with("companion").back()["active"], true);

    // Toggling again turns it off.
    Json twice = scenarioWith(Json::array({Json::array({{{"at", 0}, {"do", "act_toggle"}},
                                                        {{"at", 500}, {"do", "act_toggle"}}})}),
                              Json::array(), 3000);
    const Timeline off = simulate(twice);
    EXPECT_TRUE(contains(off.overlays(), "message: Agentic mode off"));
    EXPECT_EQ(off.with("companion").back()["active"], true);
}

TEST(OrchestratorTest, ActLoopCancelledByAPressOrFailing) {
    Json cancel = scenarioWith(
        Json::array({ask(0, "save my notes"),
                     Json::array({{{"at", 1300}, {"do", "press"}},
                                  {{"at", 1500}, {"do", "release"}, {"speech", "x"}}})}),
        {"Saving.\n---ACTION---\naction=click\nx=1130\ny=25", "All saved."}, 6000);
    cancel["act_mode"] = true;
    Timeline t = simulate(cancel);
    EXPECT_TRUE(t.logged("[Nuvrel] Act loop cancelled by user"));
    EXPECT_TRUE(contains(t.overlays(), "message: Cancelled"));
    EXPECT_FALSE(contains(t.overlays(), "message: All saved."));
    // The cancelling press started no recording, so its release only logs.
    const auto logs = t.logs();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "[Nuvrel] Recording started (16000Hz mono)"), 1);

    Json failing = scenarioWith(Json::array({ask(0, "save my notes")}),
                                {{{"status", 500}, {"body", "upstream exploded"}}}, 6000);
    failing["act_mode"] = true;
    t = simulate(failing);
    bool failed = false;
    for (const auto& o : t.overlays()) failed = failed || o.starts_with("error: Act mode failed: ");
    EXPECT_TRUE(failed);
    EXPECT_TRUE(t.loggedPrefix("[Nuvrel] Act loop error: "));
}

TEST(OrchestratorTest, StreamedSpeechIsFinishedByTheQuestionAndDroppedOtherwise) {
    const auto shownAt =
        answerFlights(
            simulate(scenarioWith(Json::array({ask(0, "how do I save a copy")}), {kStep1}, 4000)))
            .at(0)["t"]
            .get<std::int64_t>();
    struct Case {
        const char* name;
        Json events;
        Json changes;
        // What the engine saw, "event samples" in order, from the press at 0 on.
        std::vector<std::string> speech;
        std::size_t modelRequests;
    };
    const std::vector<Case> cases = {
        {"answered",
         Json::array({ask(0, "where do I save")}),
         Json::object(),
         {"stream_started 0", "stream_finished 8000", "stream_released 8000"},
         1},
        {"cancelled while held",
         Json::array(
             {Json::array({{{"at", 0}, {"do", "press"}}, {{"at", 400}, {"do", "cancel"}}})}),
         Json::object(),
         {"stream_started 0", "stream_released 0"},
         0},
        {"nothing recorded",
         Json::array(
             {Json::array({{{"at", 0}, {"do", "press"}}, {{"at", 1000}, {"do", "release"}}})}),
         Json::object(),
         {"stream_started 0", "stream_released 0"},
         0},
        {"short press advances the workflow",
         Json::array({ask(0, "how do I save a copy"), ask(shownAt + 1000, "", 200)}),
         Json::object(),
         {"stream_started 0", "stream_finished 8000", "stream_released 8000", "stream_started 0",
          "stream_released 8000"},
         2},
        {"voice model still loading",
         Json::array({ask(0, "where do I save")}),
         Json({{"voice_model", "loading"}}),
         {},
         0},
    };
    for (const auto& c : cases) {
        Json s = scenarioWith(c.events, {kStep1, clickReply("Now click Save.", 1130, 25, false)},
                              shownAt + 6000);
        if (std::string(c.name) == "answered") s["replies"] = {kSave};
        s["streamed_speech"] = true;
        s.update(c.changes);
        const Timeline t = simulate(s);
        std::vector<std::string> speech;
        for (const auto& line : t.with("speech")) {
            speech.push_back(line["speech"].get<std::string>() + " " +
                             std::to_string(line["samples"].get<std::size_t>()));
        }
        EXPECT_EQ(speech, c.speech) << c.name;
        EXPECT_EQ(t.with("model_request").size(), c.modelRequests) << c.name;
    }

    // The text is the stream's, ready at the release itself; no whole file is transcribed.
    Json s = scenarioWith(Json::array({ask(0, "where do I save")}), {kSave}, 6000);
    s["streamed_speech"] = true;
    const Timeline t = simulate(s);
    EXPECT_EQ(t.timeOf("speech", Json("stream_finished")), 1000);
    EXPECT_FALSE(t.timeOf("speech", Json("file")).has_value());
    ASSERT_EQ(t.with("model_request").size(), 1u);
    EXPECT_NE(t.with("model_request")[0]["model_request"]["user_text"].get<std::string>().find(
                  "The user asked: \"where do I save\""),
              std::string::npos);
    // An engine without streams takes the whole recording at release, as before.
    s["streamed_speech"] = false;
    EXPECT_EQ(simulate(s).with("model_request").size(), 1u);
}

TEST(OrchestratorTest, SameScenarioSameReport) {
    Json s = scenarioWith(
        Json::array({ask(0, "where do I save"), ask(1100, "how do I save a copy", 300)}),
        {kSave, kStep1, clickReply("Now click Save.", 1130, 25, false), "Done."}, 15000);
    const Timeline a = simulate(s);
    const Timeline b = simulate(s);
    EXPECT_EQ(a.lines, b.lines);

    // Greetings have several replies; the simulator's choice among them repeats too.
    Json greetings = scenarioWith(
        Json::array({ask(0, "hey"), ask(3000, "hello"), ask(6000, "thanks"), ask(9000, "hi")}),
        Json::array(), 12000);
    const Timeline first = simulate(greetings);
    EXPECT_EQ(first.with("interaction").size(), 4u);
    EXPECT_TRUE(first.with("model_request").empty());
    for (int run = 0; run < 3; ++run) EXPECT_EQ(simulate(greetings).lines, first.lines);
}

TEST(OrchestratorTest, InvalidScenariosAreRejected) {
    const std::vector<Json> bad = {
        Json::array(),
        {{"replies", Json::array()}},
        {{"events", {{{"do", "press"}}}}},
        {{"events", {{{"at", 0}, {"do", "dance"}}}}},
        {{"events", {{{"at", -1}, {"do", "press"}}}}},
        {{"events", {{{"at", 0.5}, {"do", "press"}}}}},
        {{"events", {{{"at", 0}, {"do", "feedback"}, {"value", "meh"}}}}},
        {{"events", {{{"at", 0}, {"do", "pointer"}, {"to", {1}}}}}},
        {{"events", Json::array()}, {"voice_model", "sleepy"}},
        {{"events", Json::array()}, {"replies", {42}}},
        {{"events", Json::array()}, {"display", {0, 10}}},
        {{"events", Json::array()}, {"screen", {{"elements", {{{"role", "AXButton"}}}}}}},
    };
    for (const auto& json : bad) EXPECT_THROW(Scenario::parse(json), ScenarioError) << json;
}

}  // namespace
}  // namespace nuvrel::test
