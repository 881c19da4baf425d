#pragma once
// Reading a file that decides where secrets go (which server gets the key, the token, the
// screenshots): it counts only when it is a regular file of the current user that nobody else
// can write. The reason for a refusal never quotes the file.

#include <filesystem>
#include <functional>
#include <string>

namespace nuvrel {

struct PrivateFileRead {
    enum class Status { missing, refused, read };
    Status status = Status::missing;
    std::string text;    // the contents when read
    std::string reason;  // why it was refused
};

using PrivateFileReader = std::function<PrivateFileRead(const std::filesystem::path&)>;

}  // namespace nuvrel
