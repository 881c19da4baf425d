#include "ui/panel/AccountForm.h"
#include "core/UserTexts.h"

#include <exception>

#include "core/text/Graphemes.h"
#include "core/text/Trim.h"

namespace nuvrel {

namespace {

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return texts::unknownError;
    }
}

}  // namespace

std::shared_ptr<AccountForm> AccountForm::create(MainQueue& mainQueue,
                                                 std::shared_ptr<SettingsManager> settings,
                                                 std::shared_ptr<AccountService> service) {
    return std::make_shared<AccountForm>(Private{}, mainQueue, std::move(settings),
                                         std::move(service));
}

AccountForm::AccountForm(Private, MainQueue& mainQueue, std::shared_ptr<SettingsManager> settings,
                         std::shared_ptr<AccountService> service)
    : mainQueue_(mainQueue), settings_(std::move(settings)), service_(std::move(service)) {}

AccountForm::~AccountForm() {
    authTask_.cancel();
    resetTask_.cancel();
}

void AccountForm::setEmail(std::string text) {
    emailInput_ = std::move(text);
    changed();
}

void AccountForm::setPassword(std::string text) {
    passwordInput_ = std::move(text);
    changed();
}

void AccountForm::setConfirmPassword(std::string text) {
    confirmPasswordInput_ = std::move(text);
    changed();
}

bool AccountForm::isFormValid() const {
    if (text::trimmed(emailInput_).empty() || passwordInput_.empty()) return false;
    if (isSignIn_) return true;
    return passwordInput_ == confirmPasswordInput_ && text::characterCount(passwordInput_) > 5;
}

void AccountForm::submitAuth() {
    // Also refused while a request is out: a second press would race the first.
    if (!canSubmit()) return;
    std::string email(text::trimmed(emailInput_));
    std::string password = passwordInput_;
    bool signIn = isSignIn_;
    isLoading_ = true;
    authError_.reset();
    changed();
    std::weak_ptr<AccountForm> weak = weak_from_this();
    auto service = service_;
    MainQueue& queue = mainQueue_;
    authTask_ = spawnTask(queue.clock(), [weak, service, email, password, signIn,
                                          &queue](const CancelToken&) {
        std::optional<AccountSession> result;
        std::exception_ptr error;
        try {
            result = signIn ? service->signIn(email, password) : service->signUp(email, password);
        } catch (...) {
            error = std::current_exception();
        }
        queue.post([weak, service, result, error, email] {
            auto self = weak.lock();
            if (!self) return;
            if (result) {
                self->settings_->setAccessToken(result->accessToken);
                self->settings_->setRefreshToken(result->refreshToken);
                self->settings_->setUserEmail(result->email.empty() ? email : result->email);
                service->registerUser(result->email.empty() ? email : result->email,
                                      result->userId);
                self->isLoading_ = false;
                self->passwordInput_.clear();
                self->confirmPasswordInput_.clear();
            } else {
                self->authError_ = describe(error);
                self->isLoading_ = false;
            }
            self->changed();
        });
    });
}

bool AccountForm::returnPressed(Field field) {
    bool submits = field == Field::confirmPassword || (field == Field::password && isSignIn_);
    if (!submits || !canSubmit()) return false;
    submitAuth();
    return true;
}

void AccountForm::toggleMode() {
    isSignIn_ = !isSignIn_;
    authError_.reset();
    confirmPasswordInput_.clear();
    changed();
}

void AccountForm::forgotPassword() {
    std::string email(text::trimmed(emailInput_));
    if (email.empty()) {
        passwordResetStatus_ = texts::enterEmailFirst;
        changed();
        return;
    }
    sendPasswordReset(email);
}

void AccountForm::sendPasswordReset(const std::string& email) {
    if (!service_) return;
    passwordResetStatus_.reset();
    changed();
    std::weak_ptr<AccountForm> weak = weak_from_this();
    auto service = service_;
    MainQueue& queue = mainQueue_;
    resetTask_ = spawnTask(queue.clock(), [weak, service, email, &queue](const CancelToken&) {
        std::string status = texts::resetLinkSent;
        try {
            service->requestPasswordReset(email);
        } catch (...) {
            status = describe(std::current_exception());
        }
        queue.post([weak, status] {
            if (auto self = weak.lock()) {
                self->passwordResetStatus_ = status;
                self->changed();
            }
        });
    });
}

void AccountForm::clearPasswordResetStatus() {
    passwordResetStatus_.reset();
    changed();
}

Subscription AccountForm::observe(std::function<void()> observer) {
    return changed_.connect(std::move(observer));
}

bool isSuccessStatus(const std::string& status) {
    return status.find("Check") != std::string::npos;
}

}  // namespace nuvrel
