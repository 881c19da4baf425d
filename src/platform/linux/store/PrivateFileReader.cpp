#include "platform/linux/store/PrivateFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nuvrel {
namespace {

constexpr off_t kMaxBytes = 64 * 1024;

PrivateFileRead refused(std::string reason) {
    return {PrivateFileRead::Status::refused, {}, std::move(reason)};
}

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

PrivateFileRead readPrivateFile(const std::filesystem::path& path) {
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {};
        if (errno == ELOOP) return refused("it is a symbolic link");
        return refused(std::string("it cannot be opened: ") + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return refused("it cannot be examined");
    if (S_ISDIR(info.st_mode)) return {};
    if (!S_ISREG(info.st_mode)) return refused("it is not a regular file");
    if (info.st_uid != ::geteuid()) return refused("it belongs to another user");
    if (info.st_mode & (S_IWGRP | S_IWOTH)) return refused("other users can write it");
    if (info.st_size > kMaxBytes) return refused("it is larger than 64 KiB");
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t have = 0;
    while (have < text.size()) {
        const ssize_t got = ::read(file.fd, text.data() + have, text.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        have += static_cast<std::size_t>(got);
    }
    text.resize(have);
    return {PrivateFileRead::Status::read, std::move(text), {}};
}

}  // namespace nuvrel
