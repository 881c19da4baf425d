#pragma once
// The texts people read that name where Nuvrel lives on the desktop or how it is installed,
// kept together so that they speak the Linux desktop's language (the tray, the Nuvrel icon,
// the package manager) in one place and stay consistent between the overlay, the errors, the
// panel and the command line.

namespace nuvrel::texts {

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

}  // namespace nuvrel::texts
