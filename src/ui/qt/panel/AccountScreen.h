#pragma once
// The account screen: sign up (the default) or sign in, and the password reset link; or the
// direct route to a model of the user's own, first when no hosted backend is configured.

#include <QWidget>

#include "ui/qt/panel/PanelContext.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace nuvrel::qt::panel {

class BusySpinner;
class OwnModelView;

class AccountScreen final : public QWidget {
  public:
    explicit AccountScreen(PanelContext& context, QWidget* parent = nullptr);

    QLineEdit* emailField() const { return email_; }
    QLineEdit* passwordField() const { return password_; }
    QLineEdit* confirmField() const { return confirm_; }
    QPushButton* submitButton() const { return submit_; }
    BusySpinner* submitSpinner() const { return submitSpinner_; }
    QPushButton* modeLink() const { return mode_; }
    QPushButton* forgotLink() const { return forgot_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* resetLabel() const { return reset_; }
    QLabel* titleLabel() const { return title_; }
    // "Use my own model" (null without an own-model form) and the form itself.
    QPushButton* ownModelLink() const { return ownModelLink_; }
    // "Back" to the own model's dashboard (null unless opened from there to sign in).
    QPushButton* backLink() const { return back_; }
    OwnModelView* ownModelView() const { return ownModelView_; }
    bool showsOwnModel() const;
    void showOwnModel(bool shown);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();

    PanelContext& context_;
    Subscription subscription_;
    QLabel* title_;
    QLabel* tagline_;
    QLabel* subtitle_;
    QLineEdit* email_;
    QLineEdit* password_;
    QLineEdit* confirm_;
    QLabel* error_;
    QPushButton* submit_;
    BusySpinner* submitSpinner_;
    QPushButton* mode_;
    QPushButton* forgot_;
    QLabel* reset_;
    QWidget* signInBox_;
    QPushButton* ownModelLink_ = nullptr;
    QPushButton* back_ = nullptr;
    OwnModelView* ownModelView_ = nullptr;
};

}  // namespace nuvrel::qt::panel
