#pragma once
// The Linux reader of private files: opened without following a symbolic link and without
// blocking on a FIFO, then checked on the open descriptor (regular file, owned by our
// effective user, not writable by group or others, at most 64 KiB), so the file checked is the
// file read.

#include "platform/PrivateFile.h"

namespace nuvrel {

PrivateFileRead readPrivateFile(const std::filesystem::path& path);

}  // namespace nuvrel
