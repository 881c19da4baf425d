#include "platform/linux/speech/WhisperListener.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace nuvrel {
namespace {

bool holdsSocket(const std::string& pidFolder, const std::string& link) {
    DIR* fds = opendir((pidFolder + "/fd").c_str());
    if (!fds) return false;
    bool found = false;
    while (dirent* e = readdir(fds)) {
        char target[64];
        const std::string path = pidFolder + "/fd/" + e->d_name;
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == link) {
            found = true;
            break;
        }
    }
    closedir(fds);
    return found;
}

// The process group of a process, from /proc/<pid>/stat (after the command's closing paren).
pid_t groupOf(const std::string& pidFolder) {
    std::ifstream in(pidFolder + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto paren = stat.rfind(')');
    if (paren == std::string::npos) return -1;
    std::istringstream fields(stat.substr(paren + 1));
    std::string state;
    long parent = 0, group = -1;
    fields >> state >> parent >> group;
    return static_cast<pid_t>(group);
}

}  // namespace

std::vector<unsigned long> loopbackListeners(std::string_view text, int port, uid_t uid) {
    std::vector<unsigned long> inodes;
    std::istringstream lines{std::string(text)};
    std::string line;
    std::getline(lines, line);  // the column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        unsigned long owner = 0, timeout = 0, inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >>
              owner >> timeout >> inode)) {
            continue;
        }
        // "0100007F:1F90" is 127.0.0.1 (in host order on little-endian machines) port 8080;
        // state 0A is LISTEN.
        const auto colon = local.find(':');
        if (colon == std::string::npos || state != "0A" || owner != uid) continue;
        const unsigned long address = std::stoul(local.substr(0, colon), nullptr, 16);
        const unsigned long localPort = std::stoul(local.substr(colon + 1), nullptr, 16);
        const bool loopback = address == 0x0100007FUL || address == 0x7F000001UL;
        if (loopback && localPort == static_cast<unsigned long>(port)) inodes.push_back(inode);
    }
    return inodes;
}

bool processGroupHoldsSocket(pid_t pid, unsigned long inode) {
    const std::string link = "socket:[" + std::to_string(inode) + "]";
    if (holdsSocket("/proc/" + std::to_string(pid), link)) return true;
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool found = false;
    while (dirent* e = readdir(proc)) {
        const std::string name = e->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string folder = "/proc/" + name;
        if (groupOf(folder) == pid && holdsSocket(folder, link)) {
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}

bool listenerBelongsTo(int port, pid_t pid) {
    std::ifstream in("/proc/net/tcp");
    std::stringstream text;
    text << in.rdbuf();
    const auto inodes = loopbackListeners(text.str(), port, getuid());
    // Exactly one listener, and it is the child's.
    return inodes.size() == 1 && processGroupHoldsSocket(pid, inodes.front());
}

}  // namespace nuvrel
