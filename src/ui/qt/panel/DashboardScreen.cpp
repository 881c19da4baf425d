#include "ui/qt/panel/DashboardScreen.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/UserTexts.h"
#include "ui/panel/VoiceStatus.h"
#include "ui/qt/panel/BugReportRow.h"
#include "ui/qt/panel/BusySpinner.h"
#include "ui/qt/panel/HotkeySection.h"
#include "ui/qt/panel/InkToggle.h"
#include "ui/qt/panel/PanelStyle.h"

namespace nuvrel::qt::panel {

namespace {

// A whole row that flips its switch when clicked anywhere, spacer included.
class SwitchRow final : public QWidget {
  public:
    std::function<void()> onClick;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (rect().contains(event->position().toPoint()) && onClick) onClick();
    }
};

// A switch's row: its title over the chord that flips it too, and the switch at the end.
QWidget* switchRow(const QString& title, const QString& subtitle, std::function<void()> flip,
                   InkToggle*& toggleOut) {
    auto* row = new SwitchRow;
    row->setCursor(Qt::PointingHandCursor);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 16, 10);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(makeLabel(title, 12, ink(), QFont::Medium));
    text->addWidget(makeLabel(subtitle, 10, ink(0.4)));
    line->addLayout(text);
    line->addStretch();
    auto* toggle = new InkToggle;
    line->addWidget(toggle);
    row->onClick = flip;
    toggle->onToggled = flip;
    toggleOut = toggle;
    return row;
}

QWidget* section(QLayout* content, int horizontal, int vertical) {
    auto* box = new QWidget;
    content->setContentsMargins(horizontal, vertical, horizontal, vertical);
    box->setLayout(content);
    return box;
}

QColor dotColor(VoiceStatus::Dot dot) {
    switch (dot) {
        case VoiceStatus::Dot::red:
            return statusRed();
        case VoiceStatus::Dot::yellow:
            return QColor(238, 196, 40);
        case VoiceStatus::Dot::green:
            return statusGreen();
        case VoiceStatus::Dot::gray:
        case VoiceStatus::Dot::none:
            break;
    }
    return QColor(150, 150, 150);
}

}  // namespace

DashboardScreen::DashboardScreen(PanelContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    addHeader(*layout);
    addStatus(*layout);
    addSwitches(*layout);
    addHotkeys(*layout);
    addHint(*layout);
    addAccount(*layout);
    addBugReport(*layout);
    addHistory(*layout);
    addFooter(*layout);
    watchModels();
    refreshSettings();
    refreshVoice();
    refreshBugReport();
    refreshAccount();
    refreshStartAtLogin();
    refreshHistory();
}

void DashboardScreen::addHeader(QVBoxLayout& layout) {
    auto* header = makeHeader(this);
    header->addStretch();
    headerDot_ = makeDot(8, statusOrange());
    header->addWidget(headerDot_);
    layout.addWidget(section(header, 16, 16));
    layout.addWidget(makeRule());
}

void DashboardScreen::addStatus(QVBoxLayout& layout) {
    auto* status = new QVBoxLayout;
    status->setSpacing(6);
    auto* cloud = new QHBoxLayout;
    cloud->setSpacing(5);
    cloudDot_ = makeDot(6, statusOrange());
    cloud->addWidget(cloudDot_);
    cloudTitle_ = makeLabel(QString::fromUtf8(texts::cloudTitle), 11, ink(), QFont::Medium);
    cloudTitle_->setWordWrap(false);
    cloud->addWidget(cloudTitle_);
    cloud->addWidget(makeLabel(QString::fromUtf8(texts::separatorDot), 11, ink(0.3)));
    cloudText_ = makeLabel({}, 11, ink(0.5));
    cloud->addWidget(cloudText_, 1);
    status->addLayout(cloud);
    auto* voice = new QHBoxLayout;
    voice->setSpacing(5);
    voiceDot_ = makeDot(6, QColor(150, 150, 150));
    voice->addWidget(voiceDot_);
    voiceBar_ = new QProgressBar;
    voiceBar_->setFixedSize(16, 4);
    voiceBar_->setTextVisible(false);
    voiceBar_->setRange(0, 1000);
    voice->addWidget(voiceBar_);
    voiceSpinner_ = new BusySpinner(context_.mainQueue, ink(0.5), 10);
    voice->addWidget(voiceSpinner_);
    voiceText_ = makeLabel({}, 11, ink(0.5));
    voice->addWidget(voiceText_, 1);
    status->addLayout(voice);
    // A secret the keyring did not take lives only in this run: the user should know.
    unsavedSecret_ = makeLabel({}, 10, statusRed());
    unsavedSecret_->setVisible(false);
    status->addWidget(unsavedSecret_);
    layout.addWidget(section(status, 16, 12));
    layout.addWidget(makeRule());
}

void DashboardScreen::addSwitches(QVBoxLayout& layout) {
    auto addSwitch = [&](PanelSwitch which, QWidget*& rowOut, InkToggle*& toggleOut) {
        auto labels = panelSwitchText(which);
        auto settings = context_.settings;
        rowOut = switchRow(
            QString::fromUtf8(labels.title), QString::fromUtf8(labels.subtitle),
            [settings, which] { flipPanelSwitch(*settings, which); }, toggleOut);
        layout.addWidget(rowOut);
        layout.addWidget(makeRule());
    };
    addSwitch(PanelSwitch::companion, companionRow_, companionToggle_);
    addSwitch(PanelSwitch::actMode, actRow_, actToggle_);
    auto startAtLogin = context_.startAtLogin;
    if (!startAtLogin || !startAtLogin->isAvailable()) return;
    loginRow_ = switchRow(
        QString::fromUtf8(texts::startAtLogin), QString::fromUtf8(texts::startAtLoginDetail),
        [this, startAtLogin] {
            startAtLogin->flip();
            refreshStartAtLogin();
        },
        loginToggle_);
    layout.addWidget(loginRow_);
    loginError_ = makeLabel({}, 10, statusRed());
    auto* errorLine = new QVBoxLayout;
    errorLine->addWidget(loginError_);
    loginErrorBox_ = section(errorLine, 16, 0);
    layout.addWidget(loginErrorBox_);
    layout.addWidget(makeRule());
}

void DashboardScreen::addHotkeys(QVBoxLayout& layout) {
    // The hotkeys' combinations and the toggle-to-talk switch.
    hotkeys_ = new HotkeySection(context_.settings);
    layout.addWidget(hotkeys_);
    layout.addWidget(makeRule());
}

void DashboardScreen::addHint(QVBoxLayout& layout) {
    auto* hint = new QVBoxLayout;
    auto* hintLabel = makeLabel(QString::fromUtf8(texts::dashboardHint), 11, ink(0.4));
    hintLabel->setTextFormat(Qt::RichText);
    hint->addWidget(hintLabel);
    layout.addWidget(section(hint, 16, 10));
    layout.addWidget(makeRule());
}

void DashboardScreen::addAccount(QVBoxLayout& layout) {
    auto* account = new QVBoxLayout;
    account->setSpacing(6);
    email_ = makeLabel({}, 11, ink(0.5));
    email_->setWordWrap(false);
    account->addWidget(email_);
    auto* accountLinks = new QHBoxLayout;
    accountLinks->setSpacing(12);
    changePassword_ = makeLink(QString::fromUtf8(texts::changePassword), 11, ink(0.5));
    signOut_ = makeLink(QString::fromUtf8(texts::signOut), 11, ink(0.5));
    changeModel_ = makeLink(QString::fromUtf8(texts::changeModel), 11, ink(0.5));
    signIn_ = makeLink(QString::fromUtf8(texts::signInToAccount), 11, ink(0.5));
    accountLinks->addWidget(changePassword_);
    accountLinks->addWidget(signOut_);
    accountLinks->addWidget(changeModel_);
    accountLinks->addStretch();
    account->addLayout(accountLinks);
    // On a line of its own: beside "Change model" it would not fit the panel's width.
    account->addWidget(signIn_, 0, Qt::AlignLeft);
    reset_ = makeLabel({}, 10, statusRed());
    account->addWidget(reset_);
    accountBox_ = section(account, 16, 10);
    layout.addWidget(accountBox_);
    accountRule_ = makeRule();
    layout.addWidget(accountRule_);
    auto accountForm = context_.account;
    auto settings = context_.settings;
    connect(changePassword_, &QPushButton::clicked, this,
            [accountForm, settings] { accountForm->sendPasswordReset(settings->userEmail()); });
    connect(signOut_, &QPushButton::clicked, this, [settings] { settings->signOut(); });
    connect(changeModel_, &QPushButton::clicked, this, [this] {
        if (context_.onChangeModel) context_.onChangeModel();
    });
    connect(signIn_, &QPushButton::clicked, this, [this] {
        if (context_.onSignIn) context_.onSignIn();
    });
}

void DashboardScreen::addBugReport(QVBoxLayout& layout) {
    auto* bug = new QVBoxLayout;
    bug->setSpacing(8);
    bugToggle_ = new BugReportRow;
    bug->addWidget(bugToggle_);
    bugForm_ = new QWidget;
    auto* form = new QVBoxLayout(bugForm_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(6);
    bugEditor_ = new QPlainTextEdit;
    bugEditor_->setFont(panelFont(11));
    bugEditor_->setFixedHeight(60);
    bugEditor_->setPlaceholderText(QString::fromUtf8(texts::bugPlaceholder));
    bugEditor_->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { color: #0a0a0a; background: rgba(10,10,10,0.04); border: 1px solid "
        "rgba(10,10,10,0.1); border-radius: 6px; padding: 6px; }"));
    form->addWidget(bugEditor_);
    auto* sendRow = new QHBoxLayout;
    bugStatus_ = makeLabel({}, 10, statusGreen());
    sendRow->addWidget(bugStatus_);
    sendRow->addStretch();
    counter_ = makeLabel({}, 9, ink(0.3));
    counter_->setWordWrap(false);
    sendRow->addWidget(counter_);
    send_ = makeInkButton(QString::fromUtf8(texts::send));
    send_->setFont(panelFont(11, QFont::Medium));
    send_->setFixedSize(48, 24);
    send_->setStyleSheet(send_->styleSheet().replace(QStringLiteral("padding: 7px 0;"),
                                                     QStringLiteral("padding: 0;")));
    sendRow->addWidget(send_);
    sendSpinner_ = new BusySpinner(context_.mainQueue, paper(), 12);
    sendSpinner_->hide();
    form->addLayout(sendRow);
    bug->addWidget(bugForm_);
    bugReveal_ = std::make_unique<FormReveal>(context_.mainQueue, bugForm_);
    layout.addWidget(section(bug, 16, 10));
    layout.addWidget(makeRule());
    auto bugReport = context_.bugReport;
    connect(bugToggle_, &QPushButton::clicked, this, [bugReport] { bugReport->toggle(); });
    connect(bugEditor_, &QPlainTextEdit::textChanged, this, [this, bugReport] {
        const std::string text = bugEditor_->toPlainText().toStdString();
        if (text != bugReport->text()) bugReport->setText(text);
    });
    connect(send_, &QPushButton::clicked, this, [bugReport] { bugReport->submitBugReport(); });
}

void DashboardScreen::addHistory(QVBoxLayout& layout) {
    auto history = context_.history;
    if (!history) return;
    auto* box = new QVBoxLayout;
    box->setSpacing(6);
    clearHistory_ = makeLink(QString::fromUtf8(texts::clearHistory), 11, ink(0.5));
    box->addWidget(clearHistory_);
    historyText_ = makeLabel({}, 10, ink(0.5));
    box->addWidget(historyText_);
    confirmRow_ = new QWidget;
    auto* confirmLine = new QHBoxLayout(confirmRow_);
    confirmLine->setContentsMargins(0, 0, 0, 0);
    confirmLine->setSpacing(12);
    confirmClear_ = makeLink(QString::fromUtf8(texts::confirmClear), 11, statusRed());
    cancelClear_ = makeLink(QString::fromUtf8(texts::cancelClear), 11, ink(0.5));
    confirmLine->addWidget(confirmClear_);
    confirmLine->addWidget(cancelClear_);
    confirmLine->addStretch();
    box->addWidget(confirmRow_);
    layout.addWidget(section(box, 16, 10));
    layout.addWidget(makeRule());
    auto act = [this, history](void (HistoryClearing::*step)()) {
        return [this, history, step] {
            ((*history).*step)();
            refreshHistory();
        };
    };
    connect(clearHistory_, &QPushButton::clicked, this, act(&HistoryClearing::request));
    connect(confirmClear_, &QPushButton::clicked, this, act(&HistoryClearing::confirm));
    connect(cancelClear_, &QPushButton::clicked, this, act(&HistoryClearing::cancel));
}

void DashboardScreen::addFooter(QVBoxLayout& layout) {
    auto* footer = new QHBoxLayout;
    updates_ = makeLink(QString::fromUtf8(texts::checkForUpdates), 11, ink(0.4));
    auto* quit = makeLink(QString::fromUtf8(texts::quit), 11, ink(0.4));
    footer->addWidget(updates_);
    footer->addStretch();
    footer->addWidget(quit);
    layout.addWidget(section(footer, 16, 10));
    connect(updates_, &QPushButton::clicked, this, [this] {
        if (context_.onCheckForUpdates) context_.onCheckForUpdates();
    });
    connect(quit, &QPushButton::clicked, this, [this] {
        if (context_.onQuit) context_.onQuit();
    });
}

void DashboardScreen::watchModels() {
    // Settings and the transcriber may change on other threads: hop to the main queue, where
    // the screen may have been replaced meanwhile.
    QPointer<DashboardScreen> self(this);
    MainQueue& queue = context_.mainQueue;
    settingsSubscription_ = context_.settings->observe([self, &queue](auto) {
        queue.post([self] {
            if (self) self->refreshSettings();
        });
    });
    if (context_.transcriber) {
        voiceSubscription_ =
            context_.transcriber->modelState().observe([self, &queue](const auto&) {
                queue.post([self] {
                    if (self) self->refreshVoice();
                });
            });
    }
    bugSubscription_ = context_.bugReport->observe([this] { refreshBugReport(); });
    accountSubscription_ = context_.account->observe([this] { refreshAccount(); });
}

DashboardScreen::~DashboardScreen() = default;

InkToggle* DashboardScreen::toggleOf(PanelSwitch which) const {
    return which == PanelSwitch::companion ? companionToggle_ : actToggle_;
}

QWidget* DashboardScreen::rowOf(PanelSwitch which) const {
    return which == PanelSwitch::companion ? companionRow_ : actRow_;
}

void DashboardScreen::refreshSettings() {
    const SettingsManager& settings = *context_.settings;
    const bool configured = settings.isConfigured();
    setDotColor(headerDot_, configured ? statusGreen() : statusOrange());
    setDotColor(cloudDot_, configured ? statusGreen() : statusOrange());
    // Without an account the questions go to the model the user chose.
    const bool signedIn = settings.isAuthenticated();
    cloudTitle_->setText(signedIn || !configured ? QString::fromUtf8(texts::cloudTitle)
                                                 : QString::fromUtf8(texts::ownModelTitle));
    cloudText_->setText(configured ? QString::fromUtf8(texts::ready)
                                   : QString::fromUtf8(texts::signInToGetStarted));
    // Signed in: the account. Otherwise the model of the user's own, which can be changed.
    const bool ownModel = !signedIn && configured;
    const bool canChangeModel = ownModel && bool(context_.onChangeModel);
    const bool canSignIn = ownModel && bool(context_.onSignIn);
    email_->setVisible(signedIn);
    changePassword_->setVisible(signedIn);
    signOut_->setVisible(signedIn);
    changeModel_->setVisible(canChangeModel);
    signIn_->setVisible(canSignIn);
    accountBox_->setVisible(signedIn || canChangeModel || canSignIn);
    accountRule_->setVisible(signedIn || canChangeModel || canSignIn);
    companionToggle_->setOn(settings.companionEnabled());
    actToggle_->setOn(settings.actModeEnabled());
    using Setting = SettingsManager::Setting;
    QString unsaved;
    for (Setting which : {Setting::openrouterKey, Setting::accessToken, Setting::refreshToken}) {
        if (settings.isSaved(which)) continue;
        unsaved = QString::fromUtf8(texts::keyringUnsaved)
                      .arg(QString::fromUtf8(SettingsManager::nameOf(which)));
        break;
    }
    unsavedSecret_->setText(unsaved);
    unsavedSecret_->setVisible(!unsaved.isEmpty());
    const QString email = QString::fromStdString(settings.userEmail());
    email_->setText(QFontMetrics(email_->font()).elidedText(email, Qt::ElideMiddle, 240));
}

void DashboardScreen::refreshVoice() {
    Transcriber::ModelState state = ModelStates::NotLoaded{};
    if (context_.transcriber) state = context_.transcriber->modelState().get();
    const VoiceStatus voice = voiceStatus(state);
    voiceText_->setText(QString::fromStdString(voice.text));
    voiceDot_->setVisible(voice.indicator == VoiceStatus::Indicator::dot);
    setDotColor(voiceDot_, dotColor(voice.dot));
    voiceBar_->setVisible(voice.indicator == VoiceStatus::Indicator::progressBar);
    voiceSpinner_->setVisible(voice.indicator == VoiceStatus::Indicator::spinner);
    voiceBar_->setValue(int(voice.progress * 1000));
}

void DashboardScreen::refreshBugReport() {
    const BugReportForm& form = *context_.bugReport;
    bugToggle_->setOpen(form.showBugReport());
    bugReveal_->setOpen(form.showBugReport());
    const QString text = QString::fromStdString(form.text());
    if (bugEditor_->toPlainText() != text) bugEditor_->setPlainText(text);
    const auto status = form.status();
    bugStatus_->setVisible(status == BugReportStatus::sent || status == BugReportStatus::failed);
    if (status == BugReportStatus::sent) {
        bugStatus_->setText(QString::fromUtf8(texts::bugSent));
        setLabelColor(bugStatus_, statusGreen());
    } else if (status == BugReportStatus::failed) {
        bugStatus_->setText(QString::fromUtf8(texts::bugFailed));
        setLabelColor(bugStatus_, statusRed());
    }
    counter_->setText(QString::fromStdString(form.counterText()));
    setLabelColor(counter_, form.isOverLimit() ? statusRed() : ink(0.3));
    showBusy(send_, sendSpinner_, status == BugReportStatus::sending,
             QString::fromUtf8(texts::send));
    send_->setEnabled(form.canSubmitBug());
}

void DashboardScreen::refreshAccount() {
    const auto& status = context_.account->passwordResetStatus();
    reset_->setVisible(status.has_value());
    if (status) {
        reset_->setText(QString::fromStdString(*status));
        setLabelColor(reset_, statusColor(*status));
    }
}

void DashboardScreen::refreshStartAtLogin() {
    if (!loginToggle_) return;
    const StartAtLoginSwitch& startAtLogin = *context_.startAtLogin;
    loginToggle_->setOn(startAtLogin.isOn());
    const auto& error = startAtLogin.error();
    loginError_->setText(QString::fromStdString(error.value_or("")));
    loginErrorBox_->setVisible(error.has_value());
}

void DashboardScreen::refreshHistory() {
    if (!clearHistory_) return;
    const HistoryClearing& history = *context_.history;
    using State = HistoryClearing::State;
    const QString text = QString::fromStdString(history.text());
    historyText_->setText(text);
    historyText_->setVisible(!text.isEmpty());
    setLabelColor(historyText_, history.state() == State::failed    ? statusRed()
                                : history.state() == State::cleared ? statusGreen()
                                                                    : ink(0.5));
    confirmRow_->setVisible(history.state() == State::confirming);
    clearHistory_->setEnabled(history.state() != State::confirming);
}

}  // namespace nuvrel::qt::panel
