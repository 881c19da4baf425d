#include "platform/linux/x11/X11Workspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "core/Log.h"
#include "platform/HelperProgram.h"
#include "platform/linux/x11/XWindowProperties.h"

namespace nuvrel::x11 {
namespace {

std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string readSmallFile(const std::string& path, std::size_t limit) {
    // Any client may put any pid on a window, and /proc/<pid>/root is that process's view of
    // the file system: a link, a FIFO or an endless file there must neither redirect nor block
    // nor fill us. Links, non-regular files and files over `limit` give "".
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) {
            if (text.size() + static_cast<std::size_t>(n) > limit) {
                text.clear();
                break;
            }
            text.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return text;
}

void readProcessFacts(std::int64_t pid, WindowFacts& facts) {
    if (pid <= 0) return;
    const std::string proc = "/proc/" + std::to_string(pid);
    char buf[4096];
    ssize_t n = readlink((proc + "/exe").c_str(), buf, sizeof buf - 1);
    if (n > 0) facts.program = baseName(std::string(buf, static_cast<std::size_t>(n)));
    std::string cmdline = readSmallFile(proc + "/cmdline");
    facts.argv0 = baseName(cmdline.substr(0, cmdline.find('\0')));
    facts.flatpakId = flatpakIdFromInfo(readSmallFile(proc + "/root/.flatpak-info"));
}

std::unique_ptr<X11Workspace> X11Workspace::open(std::string& error) {
    auto x = XConnection::open(error);
    if (!x) return nullptr;
    return std::unique_ptr<X11Workspace>(new X11Workspace(std::move(x)));
}

X11Workspace::~X11Workspace() = default;

Subscription X11Workspace::observeApplicationActivated(MainQueue& queue,
                                                       std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    if (!watcher_) {
        std::string error;
        watcher_ = RootWatcher::start(
            RootWatcher::Kind::activeApplication, [this] { activated_.notify(); }, error);
        if (!watcher_) {
            nvLog(LogLevel::warning, LogCategory::platform,
                  "Application switches cannot be observed: %s", error.c_str());
        }
    }
    return activated_.subscribe(queue, std::move(handler));
}

const DesktopIndex& X11Workspace::indexLocked() {
    auto now = std::chrono::steady_clock::now();
    // Applications installed while we run show up within a minute.
    if (!index_ || now - indexRead_ > std::chrono::minutes(1)) {
        index_ = DesktopIndex::scan(applicationFolders());
        indexRead_ = now;
    }
    return *index_;
}

RunningApplication X11Workspace::applicationOfLocked(Window w, std::int64_t pid) {
    // A dialog is named after the window it belongs to: LibreOffice's dialogs carry the generic
    // WM_CLASS "soffice" while its Writer window says "libreoffice-writer". Only owners of the
    // same process count, and the chain is cut short, as its windows may point anywhere.
    for (int hops = 0; hops < 4; ++hops) {
        auto owner = transientFor(*x_, w);
        if (!owner || windowPid(*x_, *owner) != pid) break;
        w = *owner;
    }
    WindowFacts facts;
    if (auto hint = readClassHint(*x_, w)) {
        facts.wmInstance = hint->instance;
        facts.wmClass = hint->className;
    }
    auto key = std::make_pair(pid, facts.wmInstance + "\n" + facts.wmClass);
    auto cached = identities_.find(key);
    if (cached == identities_.end()) {
        facts.gtkApplicationId = readUtf8(*x_, w, "_GTK_APPLICATION_ID");
        readProcessFacts(pid, facts);
        cached =
            identities_.emplace(key, resolveIdentity(facts, indexLocked(), messagesLocale())).first;
    }
    return {pid, cached->second.appId, cached->second.displayName};
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
    std::lock_guard lock(mutex_);
    auto active = activeWindow(*x_);
    if (!active) return std::nullopt;
    std::int64_t pid = windowPid(*x_, *active);
    if (pid <= 0) return std::nullopt;
    return applicationOfLocked(*active, pid);
}

std::vector<RunningApplication> X11Workspace::runningApplications() {
    std::lock_guard lock(mutex_);
    std::vector<RunningApplication> out;
    std::set<std::int64_t> seen;
    for (Window w : clientWindowsFrontToBack(*x_)) {
        std::int64_t pid = windowPid(*x_, w);
        if (pid <= 0 || !seen.insert(pid).second) continue;
        out.push_back(applicationOfLocked(w, pid));
    }
    return out;
}

std::optional<ActiveWindowState> X11Workspace::activeWindowState() {
    std::lock_guard lock(mutex_);
    auto active = activeWindow(*x_);
    if (!active) return std::nullopt;
    ActiveWindowState state;
    state.pid = windowPid(*x_, *active);
    state.modal = hasAtom(*x_, *active, "_NET_WM_STATE", "_NET_WM_STATE_MODAL");
    state.dialog = hasAtom(*x_, *active, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG");
    state.title = readWindowTitle(*x_, *active);
    return state;
}

bool isOpenableURL(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(url[0]))) {
        return false;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

bool X11Workspace::openURL(const std::string& url) {
    return openWithDesktopOpener(url);
}

bool openWithDesktopOpener(const std::string& url) {
    if (!isOpenableURL(url)) {
        nvLog(LogLevel::warning, LogCategory::platform,
              "Refusing to open a link that is not a URL (%zu characters)", url.size());
        return false;
    }
    // The URL is one argument of its own: no shell ever sees it; the opener and the browser
    // it starts get neither our secrets nor our descriptors.
    return startHelperProgram({"xdg-open", url});
}

}  // namespace nuvrel::x11
