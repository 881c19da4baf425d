// "Use my own model": which inputs make a usable form, what saving stores and what the
// environment overrides, and "Test" as a real request to a loopback server (success, refused
// key, nothing listening).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/Base64.h"
#include "core/runtime/ManualMainQueue.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "platform/sim/SimStores.h"
#include "support/HttpTestServer.h"
#include "ui/panel/OwnModelForm.h"

namespace nuvrel {
namespace {

using test::HttpTestServer;
using test::RecordedRequest;
using Reply = HttpTestServer::Reply;
using Outcome = ModelServerCheck::Outcome;

// "Test" as the program sends it: one real request over the HTTP transport.
class TransportTester final : public ModelServerTester {
  public:
    explicit TransportTester(HttpTransport& transport) : transport_(transport) {}
    ModelServerCheck test(const std::string& base, const std::string& key, const std::string& model,
                          const CancelToken& token) override {
        return ModelServerCheck::run(transport_, base, key, model, "https://nuvrel.test", token);
    }

  private:
    HttpTransport& transport_;
};

class OwnModelFormTest : public ::testing::Test {
  protected:
    std::shared_ptr<OwnModelForm> makeForm() {
        return OwnModelForm::create(queue, settings, std::make_shared<TransportTester>(transport),
                                    env);
    }
    // Runs "Test" and waits for its answer.
    ModelServerCheck test(OwnModelForm& form) {
        form.test();
        EXPECT_TRUE(form.isTesting());
        EXPECT_TRUE(queue.runUntil([&] { return !form.isTesting(); }));
        EXPECT_TRUE(form.testResult().has_value());
        return form.testResult().value_or(ModelServerCheck{});
    }

    HttpTestServer server;
    CurlHttpTransport transport;
    ManualClock clock;
    ManualMainQueue queue{clock};
    MapEnvironment env;
    std::shared_ptr<SimPreferencesStore> preferences = std::make_shared<SimPreferencesStore>();
    std::shared_ptr<SimSecretStore> secrets = std::make_shared<SimSecretStore>();
    std::shared_ptr<SettingsManager> settings =
        std::make_shared<SettingsManager>(preferences, secrets, env);
};

TEST_F(OwnModelFormTest, WhatMakesTheFormUsable) {
    auto form = makeForm();
    // Starts at the router with the default model: only the key is missing.
    EXPECT_EQ(form->baseURL(), "https://openrouter.ai/api/v1");
    EXPECT_EQ(form->model(), "anthropic/claude-sonnet-4.6");
    EXPECT_TRUE(form->isKeyRequired());
    EXPECT_FALSE(form->isFormValid());
    struct Case {
        const char* base;
        const char* key;
        const char* model;
        bool keyRequired;
        bool valid;
    } cases[] = {
        {"https://openrouter.ai/api/v1", "sk-1", "a/b", true, true},
        {" HTTPS://OpenRouter.ai/api/v1/ ", "", "a/b", true, false},  // still the router
        {"https://openrouter.ai/api/v1", "  ", "a/b", true, false},   // a blank key is none
        {"http://127.0.0.1:11434/v1", "", "llava", false, true},      // local: no key needed
        {"https://llm.example.org/v1", "", "m", false, true},         // the user's own server
        {"http://127.0.0.1:11434/v1", "", "  ", false, false},        // a model is needed
        {"localhost:11434/v1", "", "m", false, false},                // no scheme
        {"ftp://example.org/v1", "k", "m", false, false},
        {"", "k", "m", true, false},
    };
    for (const auto& c : cases) {
        form->setBaseURL(c.base);
        form->setKey(c.key);
        form->setModel(c.model);
        EXPECT_EQ(form->isKeyRequired(), c.keyRequired) << c.base;
        EXPECT_EQ(form->isFormValid(), c.valid) << c.base << " '" << c.key << "' " << c.model;
        EXPECT_EQ(form->canSave(), c.valid) << c.base;
    }
}

TEST_F(OwnModelFormTest, SavingALocalServerWithoutKeyConfiguresTheApp) {
    settings->setOpenrouterKey("sk-old");
    auto form = makeForm();
    EXPECT_EQ(form->key(), "sk-old");
    form->setBaseURL(" http://127.0.0.1:8080/v1 ");
    EXPECT_EQ(form->key(), "");  // the router's key is not offered to another server
    form->setBaseURL("https://openrouter.ai/api/v1/");
    EXPECT_EQ(form->key(), "sk-old");
    form->setBaseURL(" http://127.0.0.1:8080/v1 ");
    form->setModel(" qwen2.5-vl ");
    ASSERT_TRUE(form->save());
    EXPECT_TRUE(settings->isConfigured());
    EXPECT_FALSE(settings->isAuthenticated());
    EXPECT_EQ(settings->routerBaseURL(), "http://127.0.0.1:8080/v1");
    EXPECT_EQ(settings->visionModel(), "qwen2.5-vl");
    EXPECT_EQ(settings->openrouterKey(), "");  // the old key is not sent to the new server
    EXPECT_FALSE(form->saveError());
    // Persisted: a later start reads the same.
    SettingsManager again(preferences, secrets, env);
    EXPECT_TRUE(again.isConfigured());
    EXPECT_EQ(again.routerBaseURL(), "http://127.0.0.1:8080/v1");
    EXPECT_EQ(std::get<std::string>(*preferences->get("openrouterVisionModel")), "qwen2.5-vl");
}

TEST_F(OwnModelFormTest, AKeyTheKeyringRefusesIsReported) {
    auto form = makeForm();
    form->setKey("sk-new");
    secrets->setFailing(true);
    EXPECT_TRUE(form->save());  // usable until Nuvrel quits
    ASSERT_TRUE(form->saveError());
    EXPECT_NE(form->saveError()->find("the OpenRouter key"), std::string::npos);
}

TEST_F(OwnModelFormTest, TheEnvironmentWinsOverTheFields) {
    env.set("NUVREL_ROUTER_BASE_URL", "http://127.0.0.1:9999/v1");
    env.set("NUVREL_VISION_MODEL", "env/model");
    settings->setRouterBaseURL("https://saved.example/v1");
    settings->setVisionModel("saved/model");
    // A local server from the environment needs no key: configured already.
    EXPECT_TRUE(settings->isConfigured());
    auto form = makeForm();
    EXPECT_TRUE(form->baseURLFromEnvironment());
    EXPECT_TRUE(form->modelFromEnvironment());
    EXPECT_EQ(form->baseURL(), "http://127.0.0.1:9999/v1");
    EXPECT_EQ(form->model(), "env/model");
    form->setBaseURL("https://other.example/v1");  // ignored: not editable
    form->setModel("other/model");
    EXPECT_EQ(form->baseURL(), "http://127.0.0.1:9999/v1");
    ASSERT_TRUE(form->save());
    EXPECT_EQ(settings->routerBaseURL(), "https://saved.example/v1");  // untouched
    EXPECT_EQ(settings->visionModel(), "saved/model");
}

TEST_F(OwnModelFormTest, TestSendsOneSmallImageRequestAndReportsTheAnswer) {
    server.on("POST", "/v1/chat/completions", [](const RecordedRequest&) {
        return Reply(200, R"({"choices":[{"message":{"content":"OK"}}]})");
    });
    auto form = makeForm();
    form->setBaseURL(server.baseUrl() + "/v1/");
    form->setKey("");
    form->setModel("llava");
    const auto result = test(*form);
    EXPECT_EQ(result.outcome, Outcome::success);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.message, "It works: the model answered.");

    ASSERT_EQ(server.requestCount(), 1u);
    const RecordedRequest sent = server.requests()[0];
    EXPECT_FALSE(sent.header("Authorization"));  // keyless to the user's own server
    const auto body = nlohmann::json::parse(sent.body);
    EXPECT_EQ(body["model"], "llava");
    EXPECT_EQ(body["stream"], false);
    const std::string url = body["messages"][0]["content"][0]["image_url"]["url"];
    const std::string prefix = "data:image/jpeg;base64,";
    ASSERT_EQ(url.rfind(prefix, 0), 0u);
    const auto jpeg = base64Decode(std::string_view(url).substr(prefix.size()));
    ASSERT_TRUE(jpeg && jpeg->size() > 100 && jpeg->size() < 2000);
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);  // a JPEG
    // Saving afterwards stores exactly what was tested.
    ASSERT_TRUE(form->save());
    EXPECT_EQ(settings->routerBaseURL(), server.baseUrl() + "/v1/");
}

TEST_F(OwnModelFormTest, TestReportsARefusedKeyAndAnEditClearsTheResult) {
    server.on("POST", "/v1/chat/completions", [](const RecordedRequest& r) {
        EXPECT_EQ(r.header("Authorization"), "Bearer sk-wrong");
        return Reply(401, R"({"error":{"message":"Invalid API key\nprovided","code":401}})");
    });
    auto form = makeForm();
    form->setBaseURL(server.baseUrl() + "/v1");
    form->setKey(" sk-wrong ");
    const auto result = test(*form);
    EXPECT_EQ(result.outcome, Outcome::httpError);
    EXPECT_EQ(result.status, 401);
    EXPECT_EQ(result.message,
              "HTTP 401: the server did not accept the key (Invalid API key provided)");
    form->setKey("sk-right");
    EXPECT_FALSE(form->testResult());  // it said nothing about the new key
}

TEST_F(OwnModelFormTest, TestReportsAServerThatIsNotThere) {
    const std::string base = server.baseUrl() + "/v1";
    server.stop();  // nothing listens on the port any more
    auto form = makeForm();
    form->setBaseURL(base);
    const auto result = test(*form);
    EXPECT_EQ(result.outcome, Outcome::notReached);
    EXPECT_EQ(result.message.rfind("Could not reach the server: ", 0), 0u) << result.message;
    EXPECT_GT(result.message.size(), std::string("Could not reach the server: ").size());
}

TEST(ModelServerCheckTest, RefusesWithoutSendingWhatCannotWork) {
    CurlHttpTransport transport;
    struct Case {
        const char* base;
        const char* key;
        const char* message;
    } cases[] = {
        {"not a url", "k", "Enter the server's address, starting with https://"},
        {"https://openrouter.ai/api/v1", "", "The model router needs a key"},
    };
    for (const auto& c : cases) {
        const auto result = ModelServerCheck::run(transport, c.base, c.key, "m", "", CancelToken());
        EXPECT_EQ(result.outcome, Outcome::invalidInput) << c.base;
        EXPECT_EQ(result.message, c.message);
    }
    // Plain http leaves this machine never: said in words, nothing sent.
    const auto remote =
        ModelServerCheck::run(transport, "http://192.0.2.1/v1", "", "m", "", CancelToken());
    EXPECT_EQ(remote.outcome, Outcome::notReached);
    EXPECT_NE(remote.message.find("use https"), std::string::npos) << remote.message;
}

}  // namespace
}  // namespace nuvrel
