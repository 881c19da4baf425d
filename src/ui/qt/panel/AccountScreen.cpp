#include "ui/qt/panel/AccountScreen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/UserTexts.h"
#include "ui/qt/panel/BusySpinner.h"
#include "ui/qt/panel/OwnModelView.h"
#include "ui/qt/panel/PanelStyle.h"

namespace nuvrel::qt::panel {

AccountScreen::AccountScreen(PanelContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addLayout(makeHeader(this));

    signInBox_ = new QWidget;
    auto* signIn = new QVBoxLayout(signInBox_);
    signIn->setContentsMargins(0, 0, 0, 0);
    signIn->setSpacing(16);
    auto* intro = new QVBoxLayout;
    intro->setSpacing(4);
    title_ = makeLabel({}, 15, ink(), QFont::DemiBold);
    tagline_ = makeLabel(QString::fromUtf8(texts::accountTagline), 11, ink(0.6));
    subtitle_ = makeLabel({}, 12, ink(0.5));
    intro->addWidget(title_);
    intro->addWidget(tagline_);
    intro->addWidget(subtitle_);
    signIn->addLayout(intro);

    auto* form = new QVBoxLayout;
    form->setSpacing(10);
    email_ = makeField(QString::fromUtf8(texts::emailPlaceholder), false);
    password_ = makeField(QString::fromUtf8(texts::passwordPlaceholder), true);
    confirm_ = makeField(QString::fromUtf8(texts::confirmPasswordPlaceholder), true);
    error_ = makeLabel({}, 11, statusRed());
    submit_ = makeInkButton({});
    submitSpinner_ = new BusySpinner(context_.mainQueue, paper(), 12);
    submitSpinner_->hide();
    auto* links = new QHBoxLayout;
    mode_ = makeLink({}, 11, ink(0.5));
    forgot_ = makeLink(QString::fromUtf8(texts::forgotPassword), 11, ink(0.5));
    links->addWidget(mode_, 1);
    links->addStretch();
    links->addWidget(forgot_);
    reset_ = makeLabel({}, 10, statusRed());
    for (QWidget* w : {static_cast<QWidget*>(email_), static_cast<QWidget*>(password_),
                       static_cast<QWidget*>(confirm_), static_cast<QWidget*>(error_),
                       static_cast<QWidget*>(submit_)}) {
        form->addWidget(w);
    }
    form->addLayout(links);
    form->addWidget(reset_);
    signIn->addLayout(form);
    layout->addWidget(signInBox_);
    if (context_.accountAsked) {
        // Opened from the own model's dashboard: an account to sign in to, and a way back.
        if (!context_.account->isSignIn()) context_.account->toggleMode();
        back_ = makeLink(QString::fromUtf8(texts::backToDashboard), 11, ink(0.5));
        signIn->addWidget(back_);
        connect(back_, &QPushButton::clicked, this, [this] {
            if (context_.onAccountDone) context_.onAccountDone();
        });
    } else if (context_.ownModel) {
        ownModelLink_ = makeLink(QString::fromUtf8(texts::useOwnModel), 11, ink(0.5));
        signIn->addWidget(ownModelLink_);
        connect(ownModelLink_, &QPushButton::clicked, this, [this] { showOwnModel(true); });
        if (context_.editingModel) {
            // Opened from the dashboard: back there, saved or not.
            ownModelView_ = new OwnModelView(context_.mainQueue, context_.ownModel,
                                             QString::fromUtf8(texts::ownModelBack),
                                             context_.onModelEditDone, context_.onModelEditDone);
        } else {
            std::function<void()> signIn;
            if (context_.backendConfigured) signIn = [this] { showOwnModel(false); };
            ownModelView_ = new OwnModelView(context_.mainQueue, context_.ownModel,
                                             QString::fromUtf8(texts::haveAccountSignIn),
                                             std::move(signIn), nullptr);
        }
        layout->addWidget(ownModelView_);
    }
    auto* quit = makeLink(QString::fromUtf8(texts::quit), 11, ink(0.4));
    layout->addWidget(quit);

    auto account = context_.account;
    connect(email_, &QLineEdit::textEdited, this,
            [account](const QString& t) { account->setEmail(t.toStdString()); });
    connect(password_, &QLineEdit::textEdited, this,
            [account](const QString& t) { account->setPassword(t.toStdString()); });
    connect(confirm_, &QLineEdit::textEdited, this,
            [account](const QString& t) { account->setConfirmPassword(t.toStdString()); });
    connect(password_, &QLineEdit::returnPressed, this,
            [account] { account->returnPressed(AccountForm::Field::password); });
    connect(confirm_, &QLineEdit::returnPressed, this,
            [account] { account->returnPressed(AccountForm::Field::confirmPassword); });
    connect(submit_, &QPushButton::clicked, this, [account] { account->submitAuth(); });
    connect(mode_, &QPushButton::clicked, this, [account] { account->toggleMode(); });
    connect(forgot_, &QPushButton::clicked, this, [account] { account->forgotPassword(); });
    connect(quit, &QPushButton::clicked, this, [this] {
        if (context_.onQuit) context_.onQuit();
    });

    subscription_ = account->observe([this] { refresh(); });
    refresh();
    // Without a hosted backend there is no account to sign in to: the own model comes first.
    showOwnModel(context_.ownModel && (!context_.backendConfigured || context_.editingModel));
}

void AccountScreen::showOwnModel(bool shown) {
    if (!ownModelView_) shown = false;
    if (shown) context_.ownModel->load();
    signInBox_->setVisible(!shown);
    if (ownModelView_) ownModelView_->setVisible(shown);
    if (!shown && isVisible()) email_->setFocus();
    adjustSize();
}

bool AccountScreen::showsOwnModel() const {
    return ownModelView_ && !ownModelView_->isHidden();
}

void AccountScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!showsOwnModel()) QTimer::singleShot(0, email_, [field = email_] { field->setFocus(); });
}

void AccountScreen::refresh() {
    const AccountForm& form = *context_.account;
    const bool signIn = form.isSignIn();
    title_->setText(signIn ? QString::fromUtf8(texts::welcomeBack)
                           : QString::fromUtf8(texts::welcome));
    tagline_->setVisible(!signIn);
    subtitle_->setText(signIn ? QString::fromUtf8(texts::signInSubtitle)
                              : QString::fromUtf8(texts::createAccountSubtitle));
    setFieldText(email_, form.email());
    setFieldText(password_, form.password());
    setFieldText(confirm_, form.confirmPassword());
    confirm_->setVisible(!signIn);
    error_->setVisible(form.authError().has_value());
    error_->setText(QString::fromStdString(form.authError().value_or("")));
    showBusy(submit_, submitSpinner_, form.isLoading(),
             signIn ? QString::fromUtf8(texts::signIn) : QString::fromUtf8(texts::createAccount));
    submit_->setEnabled(form.canSubmit());
    mode_->setText(signIn ? QString::fromUtf8(texts::switchToSignUp)
                          : QString::fromUtf8(texts::switchToSignIn));
    forgot_->setVisible(signIn);
    const auto& status = form.passwordResetStatus();
    reset_->setVisible(status.has_value());
    if (status) {
        reset_->setText(QString::fromStdString(*status));
        setLabelColor(reset_, statusColor(*status));
    }
}

}  // namespace nuvrel::qt::panel
