#pragma once
// The account screen's state: sign in, sign up and password reset. The auth calls block, so
// they run on a task whose result hops back to the main queue before any state changes.
// Main thread only; the view reads the state after each `observe` notification.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/SettingsManager.h"
#include "backend/SupabaseAuthClient.h"
#include "core/runtime/MainQueue.h"
#include "core/runtime/Observable.h"
#include "core/runtime/Task.h"

namespace nuvrel {

class SupabaseLogger;

// The backend operations the form needs; each may throw (its what() is what the form shows).
struct AuthCalls {
    std::function<SupabaseAuthClient::AuthResult(const std::string& email,
                                                 const std::string& password)>
        signIn;
    std::function<SupabaseAuthClient::AuthResult(const std::string& email,
                                                 const std::string& password)>
        signUp;
    std::function<void(const std::string& email)> requestPasswordReset;
    std::function<void(const std::string& email, const std::string& authId)> registerUser;

    // Through the logger's auth client and its user table; without a logger every call
    // fails with "Backend not configured".
    static AuthCalls from(std::shared_ptr<SupabaseLogger> logger);
};

class AccountForm : public std::enable_shared_from_this<AccountForm> {
    struct Private {};

  public:
    enum class Field { email, password, confirmPassword };

    static std::shared_ptr<AccountForm> create(MainQueue& mainQueue,
                                               std::shared_ptr<SettingsManager> settings,
                                               AuthCalls calls);
    AccountForm(Private, MainQueue& mainQueue, std::shared_ptr<SettingsManager> settings,
                AuthCalls calls);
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
    bool canSubmit() const { return isFormValid() && !isLoading_; }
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
    AuthCalls calls_;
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
