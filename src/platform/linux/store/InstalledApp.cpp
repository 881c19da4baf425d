#include "platform/linux/store/InstalledApp.h"

#include <sys/utsname.h>

#include <fstream>

#include "nuvrel/Version.h"

namespace nuvrel {
namespace {

// PRETTY_NAME="Debian GNU/Linux 12 (bookworm)" -> Debian GNU/Linux 12 (bookworm)
std::string prettyName(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("PRETTY_NAME=")) continue;
        std::string value = line.substr(12);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return {};
}

}  // namespace

InstalledApp::InstalledApp(std::filesystem::path osRelease) : osRelease_(std::move(osRelease)) {}

std::string InstalledApp::version() {
    return kVersion;
}

std::string InstalledApp::executableFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::filesystem::path InstalledApp::resourceFolderOf(const std::filesystem::path& exe,
                                                     const std::filesystem::path& buildFolder,
                                                     const std::filesystem::path& sourceFolder) {
    const std::filesystem::path installed = exe.parent_path() / "share" / "nuvrel";
    std::error_code ec;
    for (const auto& candidate : {installed, exe / "resources"}) {
        if (!exe.empty() && std::filesystem::is_directory(candidate, ec)) return candidate;
    }
    const auto source = developmentSourceFolderOf(exe, buildFolder, sourceFolder);
    return source.empty() ? installed : source / "resources";
}

std::filesystem::path InstalledApp::developmentSourceFolderOf(
    const std::filesystem::path& exe, const std::filesystem::path& buildFolder,
    const std::filesystem::path& sourceFolder) {
    if (exe.empty() || buildFolder.empty() || sourceFolder.empty()) return {};
    const auto inBuild = exe.lexically_normal().lexically_relative(buildFolder.lexically_normal());
    const bool fromBuildTree = !inBuild.empty() && *inBuild.begin() != "..";
    return fromBuildTree ? sourceFolder : std::filesystem::path();
}

std::filesystem::path InstalledApp::developmentSourceFolder() {
    return developmentSourceFolderOf(executableFolder(), NUVREL_BUILD_DIR, kSourceDir);
}

std::string InstalledApp::resourceFolder() {
    return resourceFolderOf(executableFolder(), NUVREL_BUILD_DIR, kSourceDir).string();
}

std::string InstalledApp::osVersion() {
    std::string name = prettyName(osRelease_);
    if (name.empty()) name = "Linux";
    utsname u{};
    if (::uname(&u) == 0) name += std::string(" ") + u.release;
    return name;
}

}  // namespace nuvrel
