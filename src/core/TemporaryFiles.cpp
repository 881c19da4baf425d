#include "core/TemporaryFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "core/Uuid.h"

namespace nuvrel {

std::filesystem::path temporaryFolder() {
    // The runtime folder is the user's own (0700), unlike the shared temporary folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        return runtime;
    }
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    if (error || folder.empty()) return "/tmp";
    return folder;
}

std::filesystem::path uniqueTemporaryPath(const std::filesystem::path& folder,
                                          const std::string& prefix, const std::string& suffix) {
    return folder / (prefix + Uuid::random().uuidString() + suffix);
}

std::optional<Bytes> readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("The file \u201c" + path.filename().string() +
                                 "\u201d couldn\u2019t be saved: " + std::strerror(errno));
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.flush();
    if (!out) {
        throw std::runtime_error("The file \u201c" + path.filename().string() +
                                 "\u201d couldn\u2019t be saved: " + std::strerror(errno));
    }
}

namespace {

[[noreturn]] void throwSaveError(const std::filesystem::path& path, int error) {
    throw std::runtime_error("The file \u201c" + path.filename().string() +
                             "\u201d couldn\u2019t be saved: " + std::strerror(error));
}

}  // namespace

int createPrivateFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throwSaveError(path, errno);
    return fd;
}

void writePrivateFile(const std::filesystem::path& path, const Bytes& bytes) {
    const int fd = createPrivateFile(path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            const int error = errno;
            ::close(fd);
            throwSaveError(path, error);
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::close(fd) != 0) throwSaveError(path, errno);
}

void removeFileQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

namespace {

// A folder in which others cannot replace or rename what we create: ours and closed to others,
// or a shared one with the sticky bit owned by us or the system.
bool isSafeParent(const std::filesystem::path& folder) {
    struct stat info {};
    if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    const bool ownerIsUsOrSystem = info.st_uid == ::getuid() || info.st_uid == 0;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return info.st_uid == ::getuid();
    return ownerIsUsOrSystem && (info.st_mode & S_ISVTX) != 0;
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& prefix) {
    std::error_code ignored;
    const std::filesystem::path candidates[] = {
        temporaryFolder(), std::filesystem::temp_directory_path(ignored), "/tmp"};
    std::string pattern;
    for (const auto& parent : candidates) {
        if (!isSafeParent(parent)) continue;
        pattern = (parent / (prefix + "-XXXXXX")).string();
        break;
    }
    if (pattern.empty()) {
        throw std::runtime_error(
            "Cannot create a private temporary folder: neither $XDG_RUNTIME_DIR nor the "
            "temporary folder is closed to other users");
    }
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("Cannot create a temporary folder: " +
                                 std::string(std::strerror(errno)));
    }
    // mkdtemp made it just now; still, only a folder that is ours and closed to others is used.
    struct stat info {};
    if (::lstat(pattern.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        throw std::runtime_error("The new temporary folder is not private to this user");
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace nuvrel
