#pragma once

#include <string>

namespace nuvrel {

// The SHA-256 of a file's contents as lower-case hex. Throws std::runtime_error when the file
// cannot be read.
std::string sha256OfFile(const std::string& path);

}  // namespace nuvrel
