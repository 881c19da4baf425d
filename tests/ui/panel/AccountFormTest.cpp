// The account form: validity rules, Return, mode switch, and sign-in, sign-up and password
// reset against a fake account service (the real client is tested with the backend).
#include <gtest/gtest.h>

#include "core/runtime/ManualMainQueue.h"
#include "platform/sim/SimStores.h"
#include "ui/panel/AccountForm.h"
#include "ui/panel/PanelFakes.h"

namespace nuvrel {
namespace {

using Calls = std::vector<std::string>;

class AccountFormTest : public ::testing::Test {
  protected:
    void fill(const std::string& email, const std::string& password,
              const std::string& confirm = "") {
        form->setEmail(email);
        form->setPassword(password);
        form->setConfirmPassword(confirm);
    }
    bool settle() {
        return queue.runUntil([&] { return !form->isLoading(); });
    }

    ManualClock clock;
    ManualMainQueue queue{clock};
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>(
        std::make_shared<SimPreferencesStore>(), std::make_shared<SimSecretStore>());
    std::shared_ptr<test::FakeAccount> account = std::make_shared<test::FakeAccount>();
    std::shared_ptr<AccountForm> form = AccountForm::create(queue, settings, account);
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
    account->failure = "nope";
    fill("a@b.c", "123456", "123456");
    EXPECT_FALSE(form->returnPressed(AccountForm::Field::password));  // sign-up mode
    EXPECT_FALSE(form->returnPressed(AccountForm::Field::email));
    EXPECT_TRUE(form->returnPressed(AccountForm::Field::confirmPassword));
    ASSERT_TRUE(settle());
    form->toggleMode();
    EXPECT_TRUE(form->returnPressed(AccountForm::Field::password));
    ASSERT_TRUE(settle());
    EXPECT_EQ(account->calls(), (Calls{"signUp a@b.c 123456", "signIn a@b.c 123456"}));
}

TEST_F(AccountFormTest, SignInStoresTokensRegistersAndClearsPasswords) {
    account->session.email = "ada@example.com";
    form->toggleMode();
    fill("  Ada@example.com\n", "pw");
    form->submitAuth();
    EXPECT_TRUE(form->isLoading());
    EXPECT_FALSE(form->canSubmit());  // no second request while one is out
    ASSERT_TRUE(settle());
    EXPECT_EQ(settings->accessToken(), "A");
    EXPECT_EQ(settings->refreshToken(), "R");
    EXPECT_EQ(settings->userEmail(), "ada@example.com");  // as the service knows it
    EXPECT_TRUE(settings->isAuthenticated());
    EXPECT_EQ(form->password(), "");
    EXPECT_FALSE(form->authError());
    // The address goes out trimmed; the user is recorded once signed in.
    EXPECT_EQ(account->calls(),
              (Calls{"signIn Ada@example.com pw", "register ada@example.com uid-7"}));
}

TEST_F(AccountFormTest, AServiceThatNamesNoAddressKeepsTheOneTyped) {
    fill(" ada@example.com ", "123456", "123456");
    form->submitAuth();
    ASSERT_TRUE(settle());
    EXPECT_EQ(settings->userEmail(), "ada@example.com");
    EXPECT_EQ(account->calls().back(), "register ada@example.com uid-7");
}

TEST_F(AccountFormTest, FailureShowsTheServicesWordsAndKeepsSettings) {
    account->failure = "User already registered";
    fill("ada@example.com", "123456", "123456");
    form->submitAuth();
    ASSERT_TRUE(settle());
    EXPECT_EQ(form->authError(), "User already registered");
    EXPECT_FALSE(settings->isAuthenticated());
    EXPECT_EQ(form->password(), "123456");
    EXPECT_EQ(account->calls(), (Calls{"signUp ada@example.com 123456"}));  // nobody registered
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
    EXPECT_TRUE(account->calls().empty());

    form->setEmail(" ada@example.com ");
    form->forgotPassword();
    EXPECT_FALSE(form->passwordResetStatus());
    ASSERT_TRUE(queue.runUntil([&] { return form->passwordResetStatus().has_value(); }));
    EXPECT_EQ(form->passwordResetStatus(), "Check your email for a reset link");
    EXPECT_TRUE(isSuccessStatus(*form->passwordResetStatus()));
    EXPECT_EQ(account->calls(), (Calls{"reset ada@example.com"}));

    account->failure = "For security purposes, wait a minute";
    form->sendPasswordReset("ada@example.com");
    ASSERT_TRUE(queue.runUntil([&] { return form->passwordResetStatus().has_value(); }));
    EXPECT_EQ(form->passwordResetStatus(), "For security purposes, wait a minute");
    EXPECT_FALSE(isSuccessStatus(*form->passwordResetStatus()));
}

TEST_F(AccountFormTest, WithoutAServiceNothingIsSent) {
    form = AccountForm::create(queue, settings, nullptr);
    form->toggleMode();
    fill("ada@example.com", "pw");
    EXPECT_TRUE(form->isFormValid());
    EXPECT_FALSE(form->canSubmit());
    form->submitAuth();
    form->forgotPassword();
    queue.runUntilIdle();
    EXPECT_FALSE(form->isLoading());
    EXPECT_FALSE(form->passwordResetStatus());
}

}  // namespace
}  // namespace nuvrel
