#pragma once
// The account screen's state: sign in, sign up and password reset. The auth calls block, so
// they run on a task whose result hops back to the main queue before any state changes.
// Main thread only; the view reads the state after each `observe` notification.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/SettingsManager.h"
#include "core/runtime/MainQueue.h"
#include "core/runtime/Observable.h"
#include "core/runtime/Task.h"

namespace nuvrel {

// Who signed in, as the account service answers.
struct AccountSession {
    std::string accessToken;
    std::string refreshToken;
    std::string email;   // may be empty: the address typed is kept
    std::string userId;  // may be empty
};

// The hosted account behind the form. The first three block (the form calls them on a task)
// and throw when they fail; the exception's what() is what the form shows.
class AccountService {
  public:
    virtual ~AccountService() = default;
    virtual AccountSession signIn(const std::string& email, const std::string& password) = 0;
    virtual AccountSession signUp(const std::string& email, const std::string& password) = 0;
    virtual void requestPasswordReset(const std::string& email) = 0;
    // Records a user who just signed in; on the main thread, so it must not block.
    virtual void registerUser(const std::string& email, const std::string& userId) = 0;
};

class AccountForm : public std::enable_shared_from_this<AccountForm> {
    struct Private {};

  public:
    enum class Field { email, password, confirmPassword };

    // Without a service (no account to sign in to) nothing can be submitted or sent.
    static std::shared_ptr<AccountForm> create(MainQueue& mainQueue,
                                               std::shared_ptr<SettingsManager> settings,
                                               std::shared_ptr<AccountService> service);
    AccountForm(Private, MainQueue& mainQueue, std::shared_ptr<SettingsManager> settings,
                std::shared_ptr<AccountService> service);
    ~AccountForm();

    // Inputs as the user typed them.
    void setEmail(std::string text);
    void setPassword(std::string text);
    void setConfirmPassword(std::string text);
    const std::string& email() const { return emailInput_; }
    const std::string& password() const { return passwordInput_; }
    const std::string& confirmPassword() const { return confirmPasswordInput_; }

    bool isSignIn() const { return isSignIn_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<std::string>& authError() const { return authError_; }
    const std::optional<std::string>& passwordResetStatus() const { return passwordResetStatus_; }

    // Trimmed e-mail and password present; in sign-up mode the confirmation matches and the
    // password has at least 6 characters.
    bool isFormValid() const;
    bool canSubmit() const { return service_ && isFormValid() && !isLoading_; }
    void submitAuth();
    // Return in a field: the password field submits only in sign-in mode, the confirmation
    // always. Returns whether it submitted.
    bool returnPressed(Field field);
    void toggleMode();
    void forgotPassword();
    // Also the dashboard's "Change password", with the signed-in address as it is.
    void sendPasswordReset(const std::string& email);
    void clearPasswordResetStatus();

    // Called after every state change, on the main thread.
    [[nodiscard]] Subscription observe(std::function<void()> observer);

  private:
    void changed() { changed_.emit(); }

    MainQueue& mainQueue_;
    std::shared_ptr<SettingsManager> settings_;
    std::shared_ptr<AccountService> service_;
    std::string emailInput_;
    std::string passwordInput_;
    std::string confirmPasswordInput_;
    bool isSignIn_ = false;
    std::optional<std::string> authError_;
    bool isLoading_ = false;
    std::optional<std::string> passwordResetStatus_;
    TaskHandle authTask_;
    TaskHandle resetTask_;
    Signal<> changed_;
};

// Status texts are green when they report the mail went out ("Check your email ...").
bool isSuccessStatus(const std::string& status);

}  // namespace nuvrel
