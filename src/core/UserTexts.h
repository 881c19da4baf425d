#pragma once
// The texts people read (on the panel, the overlay, in errors and on the command line), kept
// together so that they speak the Linux desktop's language (the tray, the Nuvrel icon, the
// package manager) in one place and stay consistent. Log lines are not among them.

#include <string>

namespace nuvrel::texts {

// The overlay's short messages while a question is handled.
inline constexpr const char* cancelled = "Cancelled";
inline constexpr const char* voiceModelLoading = "Voice model loading \u2014 try again in a moment";
inline constexpr const char* voiceModelNotReady =
    "Voice model not ready \u2014 try again in a moment";
inline constexpr const char* stoppedListening = "Stopped listening after a minute";
inline constexpr const char* couldNotHear = "Couldn't hear you \u2014 try again";
inline constexpr const char* couldNotCapture = "Could not capture screen";
// Shown, and kept in the conversation, when the answer names nothing on the screen.
inline constexpr const char* elementNotFound = "Couldn't find that element";
inline constexpr const char* noActiveWorkflow = "No active workflow";
// The bubble while the model has not answered yet.
inline constexpr const char* thinking = "Thinking...";

// The overlay, when a question is asked before anything is configured.
inline constexpr const char* signInToStart =
    "Sign in from the Nuvrel icon in the tray to get started";
// The overlay, when a permission is missing.
inline constexpr const char* finishSetup = "Open Nuvrel from its tray icon to finish setup";
// The error of a request sent with no credentials.
inline constexpr const char* notAuthenticated =
    "Not authenticated \u2014 sign in from the Nuvrel icon in the tray";
// "Check for Updates" when no update feed is set.
inline constexpr const char* updatesFromPackageManager =
    "Updates for Nuvrel are managed by your package manager.";
// The dashboard's link to the account screen while a model of the user's own is in use.
inline constexpr const char* signInToAccount = "Sign in to an account";
// The account screen's way back to that dashboard.
inline constexpr const char* backToDashboard = "Back";

// The panel as a whole.
inline constexpr const char* wordmark = "nuvrel.";
inline constexpr const char* appName = "Nuvrel";

// The account screen.
inline constexpr const char* accountTagline =
    "Hold Ctrl+Alt and ask a question — Nuvrel highlights where to click.";
inline constexpr const char* emailPlaceholder = "you@example.com";
inline constexpr const char* passwordPlaceholder = "Password";
inline constexpr const char* confirmPasswordPlaceholder = "Confirm password";
inline constexpr const char* forgotPassword = "Forgot password?";
inline constexpr const char* useOwnModel = "Use my own model";
inline constexpr const char* haveAccountSignIn = "Have an account? Sign in";
inline constexpr const char* quit = "Quit";
inline constexpr const char* welcomeBack = "Welcome back.";
inline constexpr const char* welcome = "Welcome to Nuvrel.";
inline constexpr const char* signInSubtitle = "Sign in to your account.";
inline constexpr const char* createAccountSubtitle = "Create an account to get started.";
inline constexpr const char* signIn = "Sign in";
inline constexpr const char* createAccount = "Create account";
inline constexpr const char* switchToSignUp = "Don't have an account? Sign up";
inline constexpr const char* switchToSignIn = "Already have an account? Sign in";
inline constexpr const char* ownModelBack = "Back";
inline constexpr const char* unknownError = "Unknown error";
inline constexpr const char* enterEmailFirst = "Enter your email first";
inline constexpr const char* resetLinkSent = "Check your email for a reset link";

// The dashboard.
inline constexpr const char* reportBug = "Report a bug";
inline constexpr const char* bugRowOpen = "open";
inline constexpr const char* bugRowClosed = "closed";
inline constexpr const char* busy = "Busy";
inline constexpr const char* cloudTitle = "Nuvrel Cloud";
inline constexpr const char* separatorDot = "·";
inline constexpr const char* startAtLogin = "Start at login";
inline constexpr const char* startAtLoginDetail = "Open Nuvrel when you log in";
inline constexpr const char* dashboardHint = "Hold <b>Ctrl+Alt</b> and speak your question";
inline constexpr const char* changePassword = "Change password";
inline constexpr const char* signOut = "Sign out";
inline constexpr const char* changeModel = "Change model";
inline constexpr const char* bugPlaceholder = "Describe what went wrong...";
inline constexpr const char* send = "Send";
inline constexpr const char* clearHistory = "Clear history";
inline constexpr const char* confirmClear = "Clear";
inline constexpr const char* cancelClear = "Cancel";
inline constexpr const char* checkForUpdates = "Check for Updates";
inline constexpr const char* ownModelTitle = "Your model";
inline constexpr const char* ready = "Ready";
inline constexpr const char* signInToGetStarted = "Sign in to get started";
inline constexpr const char* bugSent = "Sent — thank you!";
inline constexpr const char* bugFailed = "Failed to send, try again";
inline constexpr const char* keyringUnsaved =
    "Could not save %1 in the keyring; it lasts only until Nuvrel quits";  // %1: what
inline constexpr const char* cursorCompanion = "Cursor companion";
inline constexpr const char* actMode = "Act mode";
inline constexpr const char* cursorCompanionKeys = "Ctrl+Alt+Super";
inline constexpr const char* actModeKeys = "Alt+A";
inline constexpr const char* clearHistoryQuestion =
    "Forget every question recorded on this computer?";
inline constexpr const char* historyCleared = "History cleared";
inline constexpr const char* historyNotCleared = "Could not clear the history";
inline constexpr const char* startAtLoginNotOn = "Could not turn on start at login: ";
inline constexpr const char* startAtLoginNotOff = "Could not turn off start at login: ";
inline constexpr const char* voiceInitializing = "Voice: initializing...";
inline constexpr const char* voiceLoading = "Voice: loading...";
inline constexpr const char* voiceReady = "Voice: ready";
inline std::string voiceDownloading(int percent) {
    return "Voice: downloading " + std::to_string(percent) + "%";
}
inline std::string voiceFailed(const std::string& why) {
    return "Voice: " + why;
}

// The hotkey settings.
inline constexpr const char* pressKeys = "Press keys\u2026";
inline constexpr const char* toggleToTalk = "Toggle to talk";
inline constexpr const char* toggleToTalkDetail = "Press the talk key once to start, again to ask";
inline constexpr const char* talkKey = "Talk";
inline constexpr const char* companionKey = "Companion";
// After a key's title in its button's accessible name.
inline constexpr const char* keySuffix = " key";

// The own-model form.
inline constexpr const char* ownModelTitleLine = "Use your own model.";
inline constexpr const char* serverField = "Server";
inline constexpr const char* serverFromEnvironment = "Set by NUVREL_ROUTER_BASE_URL";
inline constexpr const char* keyField = "Key";
inline constexpr const char* modelField = "Model";
inline constexpr const char* modelPlaceholder = "vendor/model";
inline constexpr const char* modelFromEnvironment = "Set by NUVREL_VISION_MODEL";
inline constexpr const char* testServer = "Test";
inline constexpr const char* saveOwnModel = "Save";
inline constexpr const char* keyFieldRequired = "Key (the router needs one)";
inline constexpr const char* keyFieldOptional = "Key (if your server wants one)";
inline constexpr const char* serverAddressHint =
    "The address starts with https:// (or http:// on this computer)";
inline constexpr const char* ownModelIntro =
    "Any OpenAI-compatible server that reads images: the model router with your key, or a "
    "server of your own (a local one needs no key).";
inline std::string couldNotSave(const std::string& what) {
    return "Could not save " + what + "; it lasts only until Nuvrel quits";
}

// The setup screen and its permission steps.
inline constexpr const char* setupTitle = "Let's set things up.";
inline constexpr const char* setupSubtitle = "Nuvrel needs a few permissions to work.";
inline constexpr const char* openSettings = "Open Settings";
inline constexpr const char* allGranted = "All permissions granted!";
inline constexpr const char* setupHint = "Hold Ctrl+Alt and speak your question.";
inline constexpr const char* getStarted = "Get Started";
inline constexpr const char* grantedMark = "✓";
inline constexpr const char* missingMark = "○";
inline constexpr const char* accessibilityStep = "Accessibility";
inline constexpr const char* screenRecordingStep = "Screen Recording";
inline constexpr const char* microphoneStep = "Microphone";
inline constexpr const char* accessibilityHint =
    "Click Open Settings to turn on assistive technologies, then restart your apps.";
inline constexpr const char* screenRecordingHint =
    "Log in to an X11 session: Wayland hides the screen from apps.";
inline constexpr const char* microphoneHint =
    "Plug in or enable a microphone, then choose it as the input device in the sound "
    "settings.";

// "Check for Updates".
inline constexpr const char* download = "Download";
inline constexpr const char* later = "Later";
inline constexpr const char* updateFeedUnreadable = "The update feed could not be read.";
inline std::string updateServerUnreachable(const std::string& why) {
    return "Could not reach the update server: " + why;
}
inline std::string updateServerStatus(int status) {
    return "The update server answered with HTTP status " + std::to_string(status) + ".";
}
inline std::string latestVersion(const std::string& current) {
    return "Nuvrel " + current + " is the latest version.";
}
inline std::string newerVersion(const std::string& newer, const std::string& current) {
    return "Nuvrel " + newer + " is available (you have " + current + ").";
}

}  // namespace nuvrel::texts
