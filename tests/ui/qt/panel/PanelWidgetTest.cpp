// The panel's screens offscreen: sign-in through a fake account service moves to setup, "Get
// Started" to the dashboard, sign-out back to the account screen; the own model (first without
// a backend, a link away with one); the switches, start at login, clearing the history, the bug
// report and the tray placement. Each screen is also saved as a picture (for the README).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <condition_variable>
#include <mutex>

#include "core/Environment.h"
#include "core/UserTexts.h"
#include "core/runtime/ManualMainQueue.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "platform/sim/SimStores.h"
#include "support/HttpTestServer.h"
#include "ui/panel/PanelFakes.h"
#include "ui/qt/panel/AccountScreen.h"
#include "ui/qt/panel/BugReportRow.h"
#include "ui/qt/panel/BusySpinner.h"
#include "ui/qt/panel/DashboardScreen.h"
#include "ui/qt/panel/HotkeySection.h"
#include "ui/qt/panel/InkToggle.h"
#include "ui/qt/panel/OwnModelView.h"
#include "ui/qt/panel/PanelStyle.h"
#include "ui/qt/panel/PanelWidget.h"
#include "ui/qt/panel/SetupScreen.h"
#include "ui/qt/panel/TrayPanel.h"
#include "ui/qt/panel/UpdateDialog.h"

namespace nuvrel::qt::panel {
namespace {

using test::HttpTestServer;
using test::RecordedRequest;
using Reply = HttpTestServer::Reply;
using Step = PermissionGuide::Step;

// Made once and kept for the whole run: widgets and cached icons outlive the tests.
void app() {
    static int argc = 1;
    static char name[] = "panel-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

class Permissions final : public PermissionPort {
  public:
    PermissionStatus check(PermissionStep step) override {
        std::lock_guard lock(mutex);
        return {granted[static_cast<std::size_t>(step)], "found nothing"};
    }
    bool openSettings(PermissionStep) override { return true; }
    void grantAll() {
        std::lock_guard lock(mutex);
        granted = {true, true, true};
    }
    std::mutex mutex;
    std::array<bool, 3> granted{false, false, false};
};

void savePicture(QWidget& widget, const QString& name) {
    QDir().mkpath(QStringLiteral(NUVREL_PANEL_PICTURES));
    QImage image = widget.grab().toImage();
    ASSERT_EQ(image.width() / image.devicePixelRatio(), panelWidth);
    ASSERT_TRUE(image.save(QStringLiteral(NUVREL_PANEL_PICTURES "/") + name + ".png"));
}

class TransportTester final : public ModelServerTester {
  public:
    explicit TransportTester(HttpTransport& transport) : transport_(transport) {}
    ModelServerCheck test(const std::string& base, const std::string& key, const std::string& model,
                          const CancelToken& token) override {
        return ModelServerCheck::run(transport_, base, key, model, "", token);
    }

  private:
    HttpTransport& transport_;
};

class PanelWidgetTest : public ::testing::Test {
  protected:
    PanelWidgetTest() {
        app();
        makePanel(true);
    }
    // `backendConfigured`: a hosted backend (the loopback auth server) is there to sign in to.
    void makePanel(bool backendConfigured) {
        panel.reset();
        queue.runUntilIdle();
        PanelContext context{
            queue,
            settings,
            transcriber,
            AccountForm::create(queue, settings, accountService),
            BugReportForm::create(queue, std::make_shared<GatedReports>(*this)),
            SetupModel::create(queue, std::make_shared<PermissionGuide>(permissions, env)),
            [this] { settings->setHasCompletedOnboarding(true); },
            [this] { ++quits; },
            {}};
        context.backendConfigured = backendConfigured;
        context.ownModel = OwnModelForm::create(queue, settings,
                                                std::make_shared<TransportTester>(*transport), env);
        context.startAtLogin = std::make_shared<StartAtLoginSwitch>(
            AutostartEntry{[this] { return autostart; },
                           [this](bool on, std::string& error) {
                               if (autostartFails) {
                                   error = "read-only folder";
                                   return false;
                               }
                               autostart = on;
                               return true;
                           }});
        context.history = std::make_shared<HistoryClearing>(history);
        panel = std::make_unique<PanelWidget>(std::move(context));
        panel->show();
    }
    void toDashboard() {
        settings->setAccessToken("A");
        settings->setUserEmail("ada@example.com");
        settings->setHasCompletedOnboarding(true);
        ASSERT_TRUE(pump([&] { return panel->screen() == PanelScreen::dashboard; }));
    }
    ~PanelWidgetTest() override {
        panel.reset();
        queue.runUntilIdle();
    }
    // Pumps the main queue and Qt's events until `done` holds.
    bool pump(const std::function<bool()>& done) {
        return queue.runUntil([&] {
            QApplication::processEvents();
            return done();
        });
    }
    template <class T>
    T* screen() {
        return dynamic_cast<T*>(panel->screenWidget());
    }

    HttpTestServer server;
    std::shared_ptr<CurlHttpTransport> transport = std::make_shared<CurlHttpTransport>();
    ManualClock clock;
    ManualMainQueue queue{clock};
    MapEnvironment env;
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>(
        std::make_shared<SimPreferencesStore>(), std::make_shared<SimSecretStore>(), env);
    std::shared_ptr<Transcriber> transcriber;
    std::shared_ptr<Permissions> permissions = std::make_shared<Permissions>();
    std::atomic<bool> bugAnswer{true};
    // Holds the bug report's backend call while closed.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = true;
        void set(bool value) {
            {
                std::lock_guard lock(mutex);
                open = value;
            }
            changed.notify_all();
        }
    } gate;
    // Answers with bugAnswer once the gate is open.
    class GatedReports final : public BugReportSender {
      public:
        explicit GatedReports(PanelWidgetTest& test) : test_(test) {}
        bool submitBugReport(const std::string&) override {
            std::unique_lock lock(test_.gate.mutex);
            test_.gate.changed.wait(lock, [&] { return test_.gate.open; });
            return test_.bugAnswer.load();
        }

      private:
        PanelWidgetTest& test_;
    };
    // Signs in anyone as ada@example.com.
    std::shared_ptr<test::FakeAccount> accountService = [] {
        auto fake = std::make_shared<test::FakeAccount>();
        fake->session = {"A", "R", "ada@example.com", "u1"};
        return fake;
    }();
    int quits = 0;
    bool autostart = false;
    bool autostartFails = false;
    std::shared_ptr<test::FakeHistory> history = std::make_shared<test::FakeHistory>();
    const int& historyClears = history->clears;
    std::unique_ptr<PanelWidget> panel;
};

TEST_F(PanelWidgetTest, SignInThenSetupThenDashboardThenSignOut) {
    ASSERT_EQ(panel->screen(), PanelScreen::account);
    auto* account = screen<AccountScreen>();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->titleLabel()->text(), "Welcome to Nuvrel.");
    EXPECT_TRUE(account->confirmField()->isVisibleTo(account));
    savePicture(*panel, "account");

    QTest::mouseClick(account->modeLink(), Qt::LeftButton);
    EXPECT_EQ(account->titleLabel()->text(), "Welcome back.");
    EXPECT_FALSE(account->confirmField()->isVisibleTo(account));
    EXPECT_FALSE(account->submitButton()->isEnabled());
    QTest::keyClicks(account->emailField(), "ada@example.com");
    QTest::keyClicks(account->passwordField(), "pw");
    EXPECT_TRUE(account->submitButton()->isEnabled());
    QTest::keyClick(account->passwordField(), Qt::Key_Return);  // submits in sign-in mode
    ASSERT_TRUE(pump([&] { return panel->screen() == PanelScreen::setup; }));
    EXPECT_EQ(settings->accessToken(), "A");

    auto* setup = screen<SetupScreen>();
    ASSERT_TRUE(setup);
    ASSERT_TRUE(
        pump([&] { return setup->openSettingsLink(Step::microphone)->isVisibleTo(setup); }));
    EXPECT_FALSE(setup->getStartedButton()->isVisibleTo(setup));
    savePicture(*panel, "setup");
    permissions->grantAll();
    ASSERT_TRUE(clock.waitForSleepers(1));  // the poll waits for its next round
    queue.advanceSeconds(0.5);
    ASSERT_TRUE(pump([&] { return setup->getStartedButton()->isVisibleTo(setup); }));
    EXPECT_FALSE(setup->openSettingsLink(Step::accessibility)->isVisibleTo(setup));
    savePicture(*panel, "setup-granted");
    QTest::mouseClick(setup->getStartedButton(), Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return panel->screen() == PanelScreen::dashboard; }));

    auto* dashboard = screen<DashboardScreen>();
    ASSERT_TRUE(dashboard);
    savePicture(*panel, "dashboard");
    QTest::mouseClick(dashboard->signOutLink(), Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return panel->screen() == PanelScreen::account; }));
    EXPECT_FALSE(settings->isAuthenticated());
}

TEST_F(PanelWidgetTest, DashboardSwitchesAndVoiceLine) {
    settings->setAccessToken("A");
    settings->setUserEmail("ada@example.com");
    settings->setHasCompletedOnboarding(true);
    ASSERT_TRUE(pump([&] { return panel->screen() == PanelScreen::dashboard; }));
    auto* dashboard = screen<DashboardScreen>();
    ASSERT_TRUE(dashboard);
    EXPECT_EQ(dashboard->voiceLabel()->text(), "Voice: initializing...");

    const bool before = settings->companionEnabled();
    // The row's title area flips the setting just like the switch.
    QTest::mouseClick(dashboard->rowOf(PanelSwitch::companion), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(settings->companionEnabled(), !before);
    QTest::mouseClick(dashboard->toggleOf(PanelSwitch::companion), Qt::LeftButton);
    EXPECT_EQ(settings->companionEnabled(), before);
    QTest::mouseClick(dashboard->toggleOf(PanelSwitch::actMode), Qt::LeftButton);
    EXPECT_TRUE(settings->actModeEnabled());
    ASSERT_TRUE(pump([&] { return dashboard->toggleOf(PanelSwitch::actMode)->isOn(); }));
}

// Holds `modifiers` one after another on `field`, presses `key` if given, and lets all go.
void pressOn(QWidget* field, const std::vector<Qt::Key>& modifiers, Qt::Key key = Qt::Key_unknown) {
    Qt::KeyboardModifiers held;
    const auto bit = [](Qt::Key k) {
        switch (k) {
            case Qt::Key_Control:
                return Qt::ControlModifier;
            case Qt::Key_Alt:
                return Qt::AltModifier;
            case Qt::Key_Shift:
                return Qt::ShiftModifier;
            default:
                return Qt::MetaModifier;
        }
    };
    for (Qt::Key k : modifiers) {
        QTest::keyPress(field, k, held);
        held |= bit(k);
    }
    if (key != Qt::Key_unknown) {
        QTest::keyPress(field, key, held);
        QTest::keyRelease(field, key, held);
    }
    for (auto k = modifiers.rbegin(); k != modifiers.rend(); ++k) {
        held &= ~bit(*k);
        QTest::keyRelease(field, *k, held);
    }
}

TEST_F(PanelWidgetTest, HotkeyFieldsRecordCombinationsAndRefuseClashes) {
    toDashboard();
    auto* dashboard = screen<DashboardScreen>();
    ASSERT_TRUE(dashboard);
    auto* keys = dashboard->hotkeySection();
    auto* talk = keys->fieldOf(HotkeyRole::talk);
    auto* companion = keys->fieldOf(HotkeyRole::companion);
    auto* act = keys->fieldOf(HotkeyRole::act);
    EXPECT_EQ(talk->text(), "Ctrl+Alt");
    EXPECT_EQ(companion->text(), "Ctrl+Alt+Super");
    EXPECT_EQ(act->text(), "Alt+A");

    QTest::mouseClick(talk, Qt::LeftButton);
    EXPECT_TRUE(talk->isRecording());
    EXPECT_EQ(talk->text(), "Press keys\u2026");
    pressOn(talk, {Qt::Key_Control, Qt::Key_Super_L});
    EXPECT_FALSE(talk->isRecording());
    EXPECT_EQ(settings->talkHotkey(), "Ctrl+Super");
    EXPECT_EQ(talk->text(), "Ctrl+Super");

    // The talk key's combination for the companion: refused, and the field shows the old one.
    QTest::mouseClick(companion, Qt::LeftButton);
    pressOn(companion, {Qt::Key_Control, Qt::Key_Super_L});
    EXPECT_EQ(settings->companionHotkey(), "");
    EXPECT_EQ(companion->text(), "Ctrl+Alt+Super");
    EXPECT_TRUE(keys->refusalLabel()->isVisibleTo(keys));
    EXPECT_EQ(keys->refusalLabel()->text(), "Ctrl+Super is already the talk key");

    // Escape alone leaves the act key as it was; then Ctrl+Shift+K is taken.
    QTest::mouseClick(act, Qt::LeftButton);
    QTest::keyClick(act, Qt::Key_Escape);
    EXPECT_FALSE(act->isRecording());
    EXPECT_EQ(act->text(), "Alt+A");
    QTest::mouseClick(act, Qt::LeftButton);
    pressOn(act, {Qt::Key_Control, Qt::Key_Shift}, Qt::Key_K);
    EXPECT_EQ(settings->actHotkey(), "Ctrl+Shift+K");
    EXPECT_EQ(act->text(), "Ctrl+Shift+K");
    EXPECT_FALSE(keys->refusalLabel()->isVisibleTo(keys));

    EXPECT_FALSE(settings->toggleToTalk());
    QTest::mouseClick(keys->toggleToTalkSwitch(), Qt::LeftButton);
    EXPECT_TRUE(settings->toggleToTalk());
    ASSERT_TRUE(pump([&] { return keys->toggleToTalkSwitch()->isOn(); }));
    savePicture(*panel, "hotkeys");
}

TEST_F(PanelWidgetTest, BugReportSendsShowsThanksAndCloses) {
    settings->setAccessToken("A");
    settings->setUserEmail("ada@example.com");
    settings->setHasCompletedOnboarding(true);
    ASSERT_TRUE(pump([&] { return panel->screen() == PanelScreen::dashboard; }));
    auto* dashboard = screen<DashboardScreen>();
    EXPECT_FALSE(dashboard->bugReportForm()->isVisibleTo(dashboard));
    EXPECT_FALSE(dashboard->bugReportButton()->isOpen());  // the chevron points down
    QTest::mouseClick(dashboard->bugReportButton(), Qt::LeftButton);
    EXPECT_TRUE(dashboard->bugReportButton()->isOpen());
    // The form unfolds over 0.15 s, easing in and out.
    EXPECT_TRUE(dashboard->bugReportForm()->isVisibleTo(dashboard));
    EXPECT_EQ(dashboard->bugReportReveal().openness(), 0.0);
    queue.advanceSeconds(0.05);
    const double early = dashboard->bugReportReveal().openness();
    EXPECT_GT(early, 0.0);
    EXPECT_LT(early, 1.0 / 3);   // slow at first
    queue.advanceSeconds(0.12);  // a frame past the end
    EXPECT_EQ(dashboard->bugReportReveal().openness(), 1.0);
    EXPECT_EQ(dashboard->bugReportForm()->maximumHeight(),
              dashboard->bugReportForm()->sizeHint().height());
    EXPECT_FALSE(dashboard->sendButton()->isEnabled());
    dashboard->bugReportEditor()->setPlainText(QString(2001, 'x'));
    EXPECT_EQ(dashboard->counterLabel()->text(), "2001/2000");
    EXPECT_FALSE(dashboard->sendButton()->isEnabled());
    dashboard->bugReportEditor()->setPlainText("The panel froze");
    EXPECT_TRUE(dashboard->sendButton()->isEnabled());
    QApplication::processEvents();  // the panel takes the unfolded form's height
    savePicture(*panel, "bug-report");
    gate.set(false);
    QTest::mouseClick(dashboard->sendButton(), Qt::LeftButton);
    // While it is sent: the spinner turns in the disabled button instead of "Send".
    BusySpinner* spinner = dashboard->sendSpinner();
    EXPECT_TRUE(spinner->isVisibleTo(dashboard));
    EXPECT_TRUE(spinner->isTurning());
    EXPECT_FALSE(dashboard->sendButton()->isEnabled());
    EXPECT_EQ(dashboard->sendButton()->text(), "");
    const int lead = spinner->leadingSpoke();
    queue.advanceSeconds(BusySpinner::turnSeconds / BusySpinner::spokes * 3);
    EXPECT_EQ(spinner->leadingSpoke(), (lead + 3) % BusySpinner::spokes);
    gate.set(true);
    ASSERT_TRUE(pump([&] { return dashboard->bugStatusLabel()->isVisibleTo(dashboard); }));
    EXPECT_EQ(dashboard->bugStatusLabel()->text(), "Sent — thank you!");
    EXPECT_EQ(dashboard->bugReportEditor()->toPlainText(), "");
    EXPECT_FALSE(spinner->isVisibleTo(dashboard));
    EXPECT_FALSE(spinner->isTurning());
    EXPECT_EQ(dashboard->sendButton()->text(), "Send");
    queue.advanceSeconds(1.5);
    QApplication::processEvents();
    // Folding up, then gone.
    EXPECT_FALSE(dashboard->bugReportButton()->isOpen());
    EXPECT_TRUE(dashboard->bugReportForm()->isVisibleTo(dashboard));
    queue.advanceSeconds(FormReveal::durationSeconds + 0.02);
    EXPECT_FALSE(dashboard->bugReportForm()->isVisibleTo(dashboard));
    EXPECT_EQ(dashboard->bugReportReveal().openness(), 0.0);
}

TEST_F(PanelWidgetTest, WithoutBackendTheOwnModelComesFirstAndSavingMovesToSetup) {
    server.on("POST", "/v1/chat/completions", [](const RecordedRequest&) {
        return Reply(200, R"({"choices":[{"message":{"content":"OK"}}]})");
    });
    makePanel(false);
    ASSERT_EQ(panel->screen(), PanelScreen::account);
    auto* account = screen<AccountScreen>();
    ASSERT_TRUE(account && account->ownModelView());
    EXPECT_TRUE(account->showsOwnModel());
    EXPECT_FALSE(account->submitButton()->isVisibleTo(account));
    OwnModelView* form = account->ownModelView();
    EXPECT_FALSE(form->leaveLink());                // no account to sign in to
    EXPECT_FALSE(form->saveButton()->isEnabled());  // the router needs a key
    savePicture(*panel, "own-model");

    form->baseURLField()->clear();
    QTest::keyClicks(form->baseURLField(), QString::fromStdString(server.baseUrl() + "/v1"));
    form->modelField()->clear();
    QTest::keyClicks(form->modelField(), "llava");
    ASSERT_TRUE(form->testButton()->isEnabled());  // a local server needs no key
    QTest::mouseClick(form->testButton(), Qt::LeftButton);
    ASSERT_TRUE(
        pump([&] { return form->resultLabel()->text() == "It works: the model answered."; }));
    EXPECT_FALSE(server.requests().at(0).header("Authorization"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return panel->screen() == PanelScreen::setup; }));
    EXPECT_TRUE(settings->isConfigured());
    EXPECT_EQ(settings->routerBaseURL(), server.baseUrl() + "/v1");
}

TEST_F(PanelWidgetTest, WithABackendTheOwnModelIsALinkAway) {
    auto* account = screen<AccountScreen>();
    ASSERT_TRUE(account && account->ownModelLink());
    EXPECT_FALSE(account->showsOwnModel());
    EXPECT_TRUE(account->ownModelLink()->isVisibleTo(account));
    QTest::mouseClick(account->ownModelLink(), Qt::LeftButton);
    EXPECT_TRUE(account->showsOwnModel());
    ASSERT_TRUE(account->ownModelView()->leaveLink());
    EXPECT_EQ(account->ownModelView()->leaveLink()->text(), "Have an account? Sign in");
    QTest::mouseClick(account->ownModelView()->leaveLink(), Qt::LeftButton);
    EXPECT_FALSE(account->showsOwnModel());
    EXPECT_TRUE(account->submitButton()->isVisibleTo(account));
}

TEST_F(PanelWidgetTest, StartAtLoginAndClearHistory) {
    toDashboard();
    auto* dashboard = screen<DashboardScreen>();
    ASSERT_TRUE(dashboard && dashboard->startAtLoginToggle());
    EXPECT_FALSE(dashboard->startAtLoginToggle()->isOn());
    QTest::mouseClick(dashboard->startAtLoginRow(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(autostart);
    EXPECT_TRUE(dashboard->startAtLoginToggle()->isOn());
    autostartFails = true;
    QTest::mouseClick(dashboard->startAtLoginToggle(), Qt::LeftButton);
    EXPECT_TRUE(autostart);
    EXPECT_TRUE(dashboard->startAtLoginToggle()->isOn());
    EXPECT_TRUE(dashboard->startAtLoginError()->isVisibleTo(dashboard));
    EXPECT_EQ(dashboard->startAtLoginError()->text(),
              "Could not turn off start at login: read-only folder");

    EXPECT_FALSE(dashboard->confirmClearButton()->isVisibleTo(dashboard));
    QTest::mouseClick(dashboard->clearHistoryLink(), Qt::LeftButton);
    EXPECT_TRUE(dashboard->confirmClearButton()->isVisibleTo(dashboard));
    EXPECT_EQ(historyClears, 0);
    // The switch's slide has ended before the picture.
    ASSERT_TRUE(pump([&] { return dashboard->startAtLoginToggle()->position() == 1.0; }));
    savePicture(*panel, "clear-history");
    QTest::mouseClick(dashboard->cancelClearButton(), Qt::LeftButton);
    EXPECT_FALSE(dashboard->confirmClearButton()->isVisibleTo(dashboard));
    QTest::mouseClick(dashboard->clearHistoryLink(), Qt::LeftButton);
    QTest::mouseClick(dashboard->confirmClearButton(), Qt::LeftButton);
    EXPECT_EQ(historyClears, 1);
    EXPECT_EQ(dashboard->historyLabel()->text(), "History cleared");
    EXPECT_FALSE(dashboard->confirmClearButton()->isVisibleTo(dashboard));
}

TEST_F(PanelWidgetTest, DashboardOfAnOwnModelOffersToChangeItInsteadOfAnAccount) {
    settings->setRouterBaseURL("http://127.0.0.1:11434/v1");
    settings->setHasCompletedOnboarding(true);
    ASSERT_TRUE(pump([&] { return panel->screen() == PanelScreen::dashboard; }));
    auto* dashboard = screen<DashboardScreen>();
    EXPECT_EQ(dashboard->cloudTitleLabel()->text(), "Your model");
    EXPECT_FALSE(dashboard->signOutLink()->isVisibleTo(dashboard));
    EXPECT_FALSE(dashboard->changePasswordLink()->isVisibleTo(dashboard));
    ASSERT_TRUE(dashboard->changeModelLink()->isVisibleTo(dashboard));

    QTest::mouseClick(dashboard->changeModelLink(), Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return panel->screen() == PanelScreen::account; }));
    auto* account = screen<AccountScreen>();
    ASSERT_TRUE(account && account->showsOwnModel());
    OwnModelView* form = account->ownModelView();
    EXPECT_EQ(form->baseURLField()->text(), "http://127.0.0.1:11434/v1");
    QTest::mouseClick(form->leaveLink(), Qt::LeftButton);  // "Back", nothing changed
    ASSERT_TRUE(pump([&] { return panel->screen() == PanelScreen::dashboard; }));

    QTest::mouseClick(screen<DashboardScreen>()->changeModelLink(), Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return panel->screen() == PanelScreen::account; }));
    form = screen<AccountScreen>()->ownModelView();
    form->modelField()->clear();
    QTest::keyClicks(form->modelField(), "qwen2.5-vl");
    QTest::keyClick(form->modelField(), Qt::Key_Return);  // saves, back to the dashboard
    ASSERT_TRUE(pump([&] { return panel->screen() == PanelScreen::dashboard; }));
    EXPECT_EQ(settings->visionModel(), "qwen2.5-vl");
}

TEST_F(PanelWidgetTest, ScreenFollowsTheAccountAndTheOwnModel) {
    enum class Who { nobody, ownModel, signedIn, both };
    struct Case {
        const char* name;
        Who who;
        bool onboarded;
        bool backend;
        PanelScreen expected;
        bool signInLink;  // on the dashboard: "Sign in to an account"
    } cases[] = {
        {"new user", Who::nobody, false, true, PanelScreen::account, false},
        {"new user, onboarded before", Who::nobody, true, true, PanelScreen::account, false},
        {"own model, setup to do", Who::ownModel, false, true, PanelScreen::setup, false},
        {"own model", Who::ownModel, true, true, PanelScreen::dashboard, true},
        {"own model, no backend to sign in to", Who::ownModel, true, false, PanelScreen::dashboard,
         false},
        {"signed in", Who::signedIn, true, true, PanelScreen::dashboard, false},
        {"signed in with an own model too", Who::both, true, true, PanelScreen::dashboard, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings->signOut();
        settings->setRouterBaseURL("");
        settings->setHasCompletedOnboarding(c.onboarded);
        if (c.who == Who::ownModel || c.who == Who::both)
            settings->setRouterBaseURL("http://127.0.0.1:11434/v1");
        if (c.who == Who::signedIn || c.who == Who::both) {
            settings->setAccessToken("A");
            settings->setUserEmail("ada@example.com");
        }
        makePanel(c.backend);
        ASSERT_EQ(panel->screen(), c.expected);
        if (auto* dashboard = screen<DashboardScreen>()) {
            EXPECT_EQ(dashboard->signInLink()->isVisibleTo(dashboard), c.signInLink);
            EXPECT_EQ(dashboard->signOutLink()->isVisibleTo(dashboard), c.who != Who::ownModel);
        }
        if (auto* account = screen<AccountScreen>()) {
            EXPECT_FALSE(account->backLink());
        }
    }
}

TEST_F(PanelWidgetTest, OwnModelUserSignsInFromTheDashboardAndSignsOutBackToIt) {
    settings->setRouterBaseURL("http://127.0.0.1:11434/v1");
    settings->setHasCompletedOnboarding(true);
    ASSERT_TRUE(pump([&] { return panel->screen() == PanelScreen::dashboard; }));
    auto* dashboard = screen<DashboardScreen>();
    ASSERT_TRUE(dashboard->signInLink()->isVisibleTo(dashboard));
    EXPECT_EQ(dashboard->signInLink()->text(), "Sign in to an account");
    savePicture(*panel, "own-model-dashboard");

    // There and back without signing in.
    QTest::mouseClick(dashboard->signInLink(), Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return panel->screen() == PanelScreen::account; }));
    auto* account = screen<AccountScreen>();
    ASSERT_TRUE(account && account->backLink());
    EXPECT_EQ(account->titleLabel()->text(), "Welcome back.");  // sign-in mode
    EXPECT_FALSE(account->confirmField()->isVisibleTo(account));
    QTest::mouseClick(account->backLink(), Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return panel->screen() == PanelScreen::dashboard; }));

    // Signed in: the dashboard of the account, with the spinner in "Sign in" meanwhile.
    QTest::mouseClick(screen<DashboardScreen>()->signInLink(), Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return panel->screen() == PanelScreen::account; }));
    account = screen<AccountScreen>();
    QTest::keyClicks(account->emailField(), "ada@example.com");
    QTest::keyClicks(account->passwordField(), "pw");
    QTest::mouseClick(account->submitButton(), Qt::LeftButton);
    EXPECT_TRUE(account->submitSpinner()->isVisibleTo(account));
    EXPECT_EQ(account->submitButton()->text(), "");
    ASSERT_TRUE(pump([&] { return panel->screen() == PanelScreen::dashboard; }));
    dashboard = screen<DashboardScreen>();
    EXPECT_TRUE(settings->isAuthenticated());
    EXPECT_FALSE(dashboard->signInLink()->isVisibleTo(dashboard));
    ASSERT_TRUE(dashboard->signOutLink()->isVisibleTo(dashboard));

    // Signed out: back to the own model's dashboard, which still offers the account.
    QTest::mouseClick(dashboard->signOutLink(), Qt::LeftButton);
    ASSERT_TRUE(pump([&] {
        auto* d = screen<DashboardScreen>();
        return d && d->signInLink()->isVisibleTo(d);
    }));
    EXPECT_EQ(screen<DashboardScreen>()->cloudTitleLabel()->text(), "Your model");
}

// Answers the next modal dialog: keeps what it says and which buttons it has, then presses
// the one titled `press`.
struct DialogSeen {
    QString text;
    QStringList buttons;
};
void answerNextDialog(DialogSeen& seen, const QString& press) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, &seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        timer->stop();
        timer->deleteLater();
        seen.text = box->text();
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            const QString title = QString(button->text()).remove('&');  // "&OK"
            seen.buttons << title;
            if (title == press) chosen = button;
        }
        if (chosen) chosen->click();
    });
    timer->start();
}

TEST_F(PanelWidgetTest, CheckForUpdatesMakesItsUpdaterOnceAndOffersTheNewerRelease) {
    server.on("GET", "/feed.json", [](const RecordedRequest&) {
        return Reply(200, R"({"version":"2.0.0","url":"https://example.com/nuvrel/2.0.0"})");
    });
    MapEnvironment feedEnv({{"NUVREL_UPDATE_FEED", server.baseUrl() + "/feed.json"}});
    int made = 0;
    std::string opened;
    auto makeTray = [&](bool withFeed) {
        TrayPanel::Services services{
            .mainQueue = queue,
            .settings = settings,
            .transcriber = nullptr,
            .permissionGuide = std::make_shared<PermissionGuide>(permissions, env),
            .makeUpdater = {},
            .openURL =
                [&](const std::string& url) {
                    opened = url;
                    return true;
                },
            .onSetupComplete = {},
            .onQuit = {},
            .forceWindow = true,
        };
        if (withFeed) {
            services.makeUpdater = [&] {
                ++made;
                return std::make_shared<AutoUpdater>(transport, "1.4.0", feedEnv);
            };
        }
        return std::make_unique<TrayPanel>(std::move(services));
    };
    toDashboard();
    auto check = [&](TrayPanel& tray, const QString& press) {
        tray.panel().refresh();
        auto* dashboard = dynamic_cast<DashboardScreen*>(tray.panel().screenWidget());
        EXPECT_TRUE(dashboard);
        DialogSeen seen;
        if (!dashboard) return seen;
        answerNextDialog(seen, press);
        dashboard->checkForUpdatesLink()->click();
        EXPECT_TRUE(pump([&] { return !seen.text.isEmpty(); }));
        return seen;
    };

    auto tray = makeTray(true);
    EXPECT_EQ(made, 0);  // nothing is made before the first press
    DialogSeen first = check(*tray, "Later");
    EXPECT_EQ(first.text, "Nuvrel 2.0.0 is available (you have 1.4.0).");
    EXPECT_EQ(first.buttons, QStringList({"Download", "Later"}));
    EXPECT_EQ(opened, "");
    ASSERT_TRUE(pump([&] { return !tray->panel().findChild<QMessageBox*>(); }));
    check(*tray, "Download");
    EXPECT_EQ(opened, "https://example.com/nuvrel/2.0.0");
    EXPECT_EQ(made, 1);
    EXPECT_EQ(server.requestsTo("/feed.json").size(), 2u);

    // Without a feed to ask, the package manager is named.
    auto packaged = makeTray(false);
    DialogSeen managed = check(*packaged, "OK");
    EXPECT_EQ(managed.text.toStdString(), texts::updatesFromPackageManager);
}

TEST(TrayPlacementTest, BelowTheIconAtThePointerAndInsideTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(272, 400);
    struct Case {
        QRect anchor;
        QPoint pointer;
        QPoint expected;
    } cases[] = {
        {QRect(1000, 0, 24, 24), {}, QPoint(875, 27)},      // top bar: below the icon
        {QRect(1000, 1056, 24, 24), {}, QPoint(875, 652)},  // bottom bar: above it
        {QRect(1900, 0, 20, 24), {}, QPoint(1648, 27)},     // kept inside on the right
        {QRect(), QPoint(5, 5), QPoint(0, 9)},              // no geometry: at the pointer
        {QRect(), QPoint(1000, 1070), QPoint(864, 666)},    // pointer low: opens upwards
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrayPanel::placement(size, c.anchor, c.pointer, screen), c.expected)
            << c.anchor.x() << "," << c.anchor.y() << " " << c.pointer.x() << "," << c.pointer.y();
    }
}

// What a release feed says is shown as written: markup in the message or the notes neither
// formats, loads a picture nor makes a link a click would open.
TEST(UpdateDialogTest, FeedTextIsShownAsPlainText) {
    app();
    const std::string notes =
        "<a href=\"file:///etc/passwd\">Fixes</a> <img src=\"http://127.0.0.1:9/x.png\"> & more";
    const std::string message = "Nuvrel <b>9.9.9</b> is available";
    const AutoUpdater::Result result{AutoUpdater::Outcome::newer,
                                     AutoUpdater::Release{"9.9.9", "https://example.org/r", notes},
                                     message};
    QMessageBox box;
    EXPECT_NE(fillUpdateDialog(box, result), nullptr);
    QString shown;
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        const QString text = label->text();
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        QTextDocument document;
        rich ? document.setHtml(text) : document.setPlainText(text);
        shown += document.toPlainText() + "\n";
        EXPECT_FALSE(rich && text.contains("<a ")) << text.toStdString();
        EXPECT_FALSE(rich && text.contains("<img")) << text.toStdString();
    }
    EXPECT_TRUE(shown.contains(QString::fromStdString(notes))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromStdString(message))) << shown.toStdString();
}

}  // namespace
}  // namespace nuvrel::qt::panel
