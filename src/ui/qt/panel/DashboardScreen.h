#pragma once
// The dashboard: readiness, the voice line, the companion, act-mode and start-at-login switches,
// the account, the bug report, clearing the history and the footer links.

#include <QWidget>
#include <memory>

#include "ui/panel/PanelSwitch.h"
#include "ui/qt/panel/PanelContext.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace nuvrel::qt::panel {

class BugReportRow;
class BusySpinner;
class FormReveal;
class InkToggle;
class HotkeySection;

class DashboardScreen final : public QWidget {
  public:
    explicit DashboardScreen(PanelContext& context, QWidget* parent = nullptr);
    ~DashboardScreen() override;

    InkToggle* toggleOf(PanelSwitch which) const;
    QWidget* rowOf(PanelSwitch which) const;
    QLabel* voiceLabel() const { return voiceText_; }
    QProgressBar* voiceBar() const { return voiceBar_; }
    BugReportRow* bugReportButton() const { return bugToggle_; }
    const FormReveal& bugReportReveal() const { return *bugReveal_; }
    // Shown while a report is being sent, and while the voice model's download has no size.
    BusySpinner* sendSpinner() const { return sendSpinner_; }
    BusySpinner* voiceSpinner() const { return voiceSpinner_; }
    QPlainTextEdit* bugReportEditor() const { return bugEditor_; }
    QPushButton* sendButton() const { return send_; }
    QLabel* counterLabel() const { return counter_; }
    QLabel* bugStatusLabel() const { return bugStatus_; }
    QWidget* bugReportForm() const { return bugForm_; }
    QPushButton* signOutLink() const { return signOut_; }
    QPushButton* changePasswordLink() const { return changePassword_; }
    QPushButton* checkForUpdatesLink() const { return updates_; }
    QLabel* resetLabel() const { return reset_; }
    // Null when the panel was given no autostart entry / no history to clear.
    InkToggle* startAtLoginToggle() const { return loginToggle_; }
    QWidget* startAtLoginRow() const { return loginRow_; }
    QLabel* startAtLoginError() const { return loginError_; }
    QPushButton* clearHistoryLink() const { return clearHistory_; }
    QPushButton* confirmClearButton() const { return confirmClear_; }
    QPushButton* cancelClearButton() const { return cancelClear_; }
    QLabel* historyLabel() const { return historyText_; }
    QLabel* cloudTitleLabel() const { return cloudTitle_; }
    QLabel* unsavedSecretLabel() const { return unsavedSecret_; }
    QWidget* accountSection() const { return accountBox_; }
    QPushButton* changeModelLink() const { return changeModel_; }
    // "Sign in to an account", shown while an own model is in use and a backend is there.
    QPushButton* signInLink() const { return signIn_; }
    HotkeySection* hotkeySection() const { return hotkeys_; }

  private:
    // One builder per section, top to bottom; each but the footer adds the rule below it.
    void addHeader(QVBoxLayout& layout);
    void addStatus(QVBoxLayout& layout);
    void addSwitches(QVBoxLayout& layout);
    void addHotkeys(QVBoxLayout& layout);
    void addHint(QVBoxLayout& layout);
    void addAccount(QVBoxLayout& layout);
    void addBugReport(QVBoxLayout& layout);
    void addHistory(QVBoxLayout& layout);
    void addFooter(QVBoxLayout& layout);
    // Redraws on the models' changes.
    void watchModels();
    void refreshSettings();
    void refreshVoice();
    void refreshBugReport();
    void refreshAccount();
    void refreshStartAtLogin();
    void refreshHistory();

    PanelContext& context_;
    Subscription settingsSubscription_;
    Subscription voiceSubscription_;
    Subscription bugSubscription_;
    Subscription accountSubscription_;
    QWidget* headerDot_;
    QWidget* cloudDot_;
    QLabel* cloudText_;
    QLabel* unsavedSecret_;
    QWidget* voiceDot_;
    QProgressBar* voiceBar_;
    QLabel* voiceText_;
    HotkeySection* hotkeys_ = nullptr;
    QWidget* companionRow_;
    QWidget* actRow_;
    InkToggle* companionToggle_;
    InkToggle* actToggle_;
    QLabel* email_;
    QPushButton* changePassword_;
    QPushButton* signOut_;
    QPushButton* changeModel_;
    QPushButton* signIn_;
    QLabel* reset_;
    BugReportRow* bugToggle_;
    std::unique_ptr<FormReveal> bugReveal_;
    BusySpinner* sendSpinner_;
    BusySpinner* voiceSpinner_;
    QWidget* bugForm_;
    QPlainTextEdit* bugEditor_;
    QLabel* bugStatus_;
    QLabel* counter_;
    QPushButton* send_;
    QPushButton* updates_;
    QLabel* cloudTitle_;
    QWidget* accountBox_;
    QWidget* accountRule_;
    QWidget* loginRow_ = nullptr;
    InkToggle* loginToggle_ = nullptr;
    QLabel* loginError_ = nullptr;
    QWidget* loginErrorBox_ = nullptr;
    QPushButton* clearHistory_ = nullptr;
    QLabel* historyText_ = nullptr;
    QWidget* confirmRow_ = nullptr;
    QPushButton* confirmClear_ = nullptr;
    QPushButton* cancelClear_ = nullptr;
};

}  // namespace nuvrel::qt::panel
