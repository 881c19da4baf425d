#include "screen/AppClassifier.h"

namespace nuvrel {

// Each set holds the macOS application id and the Linux application ids (desktop file ids,
// Flatpak ids) of the same applications, so a context built on either platform classifies alike.
const std::unordered_set<std::string>& AppClassifier::browserAppIds() {
    static const std::unordered_set<std::string> ids = {
        // macOS
        "com.apple.Safari",
        "com.google.Chrome",
        "org.mozilla.firefox",
        "com.brave.Browser",
        "company.thebrowser.Browser",
        "com.operasoftware.Opera",
        "com.vivaldi.Vivaldi",
        "com.microsoft.edgemac",
        // Linux
        "firefox",
        "firefox-esr",
        "google-chrome",
        "chromium",
        "chromium-browser",
        "org.chromium.Chromium",
        "brave-browser",
        "microsoft-edge",
        "com.microsoft.Edge",
        "vivaldi",
        "vivaldi-stable",
        "opera",
        "com.opera.Opera",
    };
    return ids;
}

const std::unordered_set<std::string>& AppClassifier::electronAppIds() {
    static const std::unordered_set<std::string> ids = {
        // macOS
        "com.microsoft.VSCode",
        "com.tinyspeck.slackmacgap",
        "com.hnc.Discord",
        "com.spotify.client",
        "com.figma.Desktop",
        "com.notion.id",
        "com.linear",
        "com.obsproject.obs-studio",
        "com.vercel.app",
        // An unofficial WhatsApp desktop client (Electron).
        "io.github.mimbrero.WhatsAppDesktop",
        // Linux
        "code",
        "com.visualstudio.code",
        "slack",
        "com.slack.Slack",
        "discord",
        "com.discordapp.Discord",
        "spotify",
        "com.spotify.Client",
        "obs",
        "com.obsproject.Studio",
        "notion",
        "linear",
        "figma-linux",
    };
    return ids;
}

AppCategory AppClassifier::classify(std::string_view appId) {
    const std::string id(appId);
    if (browserAppIds().count(id)) return AppCategory::browser;
    if (electronAppIds().count(id)) return AppCategory::electron;
    return AppCategory::native;
}

}  // namespace nuvrel
