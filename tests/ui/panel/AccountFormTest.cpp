// The account form: validity rules, Return, mode switch, and sign-in, sign-up and password
// reset against a loopback auth server.
#include <gtest/gtest.h>

#include "backend/SupabaseAuthClient.h"
#include "core/runtime/ManualMainQueue.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "platform/sim/SimStores.h"
#include "support/HttpTestServer.h"
#include "ui/panel/AccountForm.h"

namespace nuvrel {
namespace {

using test::HttpTestServer;
using test::RecordedRequest;
using Reply = HttpTestServer::Reply;

class AccountFormTest : public ::testing::Test {
  protected:
    AccountFormTest() {
        auto client =
            SupabaseAuthClient::create({server.baseUrl(), "anon", ""}, transport, settings, queue);
        AuthCalls calls;
        calls.signIn = [client](const std::string& e, const std::string& p) {
            return client->signIn(e, p);
        };
        calls.signUp = [client](const std::string& e, const std::string& p) {
            return client->signUp(e, p);
        };
        calls.requestPasswordReset = [client](const std::string& e) {
            client->requestPasswordReset(e);
        };
        calls.registerUser = [this](const std::string& e, const std::string& id) {
            registered.emplace_back(e, id);
        };
        form = AccountForm::create(queue, settings, calls);
    }
    void fill(const std::string& email, const std::string& password,
              const std::string& confirm = "") {
        form->setEmail(email);
        form->setPassword(password);
        form->setConfirmPassword(confirm);
    }
    bool settle() {
        return queue.runUntil([&] { return !form->isLoading(); });
    }

    HttpTestServer server;
    std::shared_ptr<CurlHttpTransport> transport = std::make_shared<CurlHttpTransport>();
    ManualClock clock;
    ManualMainQueue queue{clock};
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>(
        std::make_shared<SimPreferencesStore>(), std::make_shared<SimSecretStore>());
    std::shared_ptr<AccountForm> form;
    std::vector<std::pair<std::string, std::string>> registered;
};

TEST_F(AccountFormTest, ValidityRules) {
    struct Case {
        bool signIn;
        const char* email;
        const char* password;
        const char* confirm;
        bool valid;
    } cases[] = {
        {false, "a@b.c", "12345", "12345", false},    // five characters are too few
        {false, "a@b.c", "123456", "123456", true},   // six are enough
        {false, "a@b.c", "123456", "123457", false},  // mismatch
        {false, "a@b.c", "ééééé", "ééééé", false},    // counted as characters, not bytes
        {false, "a@b.c", "éééééé", "éééééé", true},
        {true, "a@b.c", "x", "", true},          // sign-in: any password
        {true, "   \n\t", "secret", "", false},  // white-space e-mail never
        {true, "a@b.c", "", "", false},
        {true, " a@b.c \n", "x", "", true},
    };
    for (const auto& c : cases) {
        if (form->isSignIn() != c.signIn) form->toggleMode();
        fill(c.email, c.password, c.confirm);
        EXPECT_EQ(form->isFormValid(), c.valid)
            << c.signIn << " '" << c.email << "' '" << c.password << "' '" << c.confirm << "'";
    }
}

TEST_F(AccountFormTest, ReturnSubmitsFromPasswordOnlyWhenSigningIn) {
    server.on("POST", "/auth/v1/signup",
              [](const RecordedRequest&) { return Reply(400, R"({"msg":"nope"})"); });
    server.on("POST", "/auth/v1/token",
              [](const RecordedRequest&) { return Reply(400, R"({"msg":"nope"})"); });
    fill("a@b.c", "123456", "123456");
    EXPECT_FALSE(form->returnPressed(AccountForm::Field::password));  // sign-up mode
    EXPECT_FALSE(form->returnPressed(AccountForm::Field::email));
    EXPECT_TRUE(form->returnPressed(AccountForm::Field::confirmPassword));
    ASSERT_TRUE(settle());
    form->toggleMode();
    EXPECT_TRUE(form->returnPressed(AccountForm::Field::password));
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.requestsTo("/auth/v1/signup").size(), 1u);
    EXPECT_EQ(server.requestsTo("/auth/v1/token").size(), 1u);
}

TEST_F(AccountFormTest, SignInStoresTokensRegistersAndClearsPasswords) {
    server.on("POST", "/auth/v1/token", [](const RecordedRequest&) {
        return Reply(200, R"({"access_token":"A","refresh_token":"R",
                              "user":{"id":"uid-7","email":"ada@example.com"}})");
    });
    form->toggleMode();
    fill("  ada@example.com\n", "pw");
    form->submitAuth();
    EXPECT_TRUE(form->isLoading());
    EXPECT_FALSE(form->canSubmit());  // no second request while one is out
    ASSERT_TRUE(settle());
    EXPECT_EQ(settings->accessToken(), "A");
    EXPECT_EQ(settings->refreshToken(), "R");
    EXPECT_EQ(settings->userEmail(), "ada@example.com");
    EXPECT_TRUE(settings->isAuthenticated());
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].second, "uid-7");
    EXPECT_EQ(form->password(), "");
    EXPECT_FALSE(form->authError());
    auto body = nlohmann::json::parse(server.requests().at(0).body);
    EXPECT_EQ(body["email"], "ada@example.com");  // trimmed
}

TEST_F(AccountFormTest, FailureShowsTheServersWordsAndKeepsSettings) {
    server.on("POST", "/auth/v1/signup", [](const RecordedRequest&) {
        return Reply(422, R"({"msg":"User already registered"})");
    });
    fill("ada@example.com", "123456", "123456");
    form->submitAuth();
    ASSERT_TRUE(settle());
    EXPECT_EQ(form->authError(), "User already registered");
    EXPECT_FALSE(settings->isAuthenticated());
    EXPECT_EQ(form->password(), "123456");
    form->toggleMode();  // the error and the confirmation go, e-mail and password stay
    EXPECT_FALSE(form->authError());
    EXPECT_EQ(form->confirmPassword(), "");
    EXPECT_EQ(form->password(), "123456");
    EXPECT_EQ(form->email(), "ada@example.com");
}

TEST_F(AccountFormTest, PasswordReset) {
    form->forgotPassword();
    EXPECT_EQ(form->passwordResetStatus(), "Enter your email first");
    EXPECT_FALSE(isSuccessStatus(*form->passwordResetStatus()));
    EXPECT_EQ(server.requestCount(), 0u);

    server.on("POST", "/auth/v1/recover", [](const RecordedRequest&) { return Reply(200, "{}"); });
    form->setEmail(" ada@example.com ");
    form->forgotPassword();
    EXPECT_FALSE(form->passwordResetStatus());
    ASSERT_TRUE(queue.runUntil([&] { return form->passwordResetStatus().has_value(); }));
    EXPECT_EQ(form->passwordResetStatus(), "Check your email for a reset link");
    EXPECT_TRUE(isSuccessStatus(*form->passwordResetStatus()));

    server.on("POST", "/auth/v1/recover", [](const RecordedRequest&) {
        return Reply(429, R"({"msg":"For security purposes, wait a minute"})");
    });
    form->sendPasswordReset("ada@example.com");
    ASSERT_TRUE(queue.runUntil([&] { return form->passwordResetStatus().has_value(); }));
    EXPECT_EQ(form->passwordResetStatus(), "For security purposes, wait a minute");
    EXPECT_FALSE(isSuccessStatus(*form->passwordResetStatus()));
}

}  // namespace
}  // namespace nuvrel
