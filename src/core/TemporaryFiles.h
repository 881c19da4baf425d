#pragma once
// Temporary files and folders: where they go, reading, writing and removing them whole, and a
// private folder that is removed with its contents when it goes.

#include <filesystem>
#include <optional>
#include <string>

#include "core/records/Image.h"

namespace nuvrel {

// The user's private runtime folder ($XDG_RUNTIME_DIR) when it is set to an absolute path;
// otherwise the temporary folder ($TMPDIR, else /tmp).
std::filesystem::path temporaryFolder();

// `prefix` + a new upper-case UUID + `suffix`, inside `folder`.
std::filesystem::path uniqueTemporaryPath(const std::filesystem::path& folder,
                                          const std::string& prefix, const std::string& suffix);

// The whole file; absent when it cannot be read.
std::optional<Bytes> readFileBytes(const std::filesystem::path& path);

// Creates or replaces the file with `bytes`; throws std::runtime_error with a description on
// failure.
void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes);

// Creates a new file that only the user can read and write (mode 0600) and returns its open
// descriptor for writing. The create is exclusive and never follows a symbolic link, so a file
// or link planted under the same name makes it fail instead of being written through. Throws
// std::runtime_error with a description on failure.
int createPrivateFile(const std::filesystem::path& path);

// createPrivateFile, then writes `bytes`; throws std::runtime_error on failure.
void writePrivateFile(const std::filesystem::path& path, const Bytes& bytes);

// Deletes the file if it exists; errors are ignored.
void removeFileQuietly(const std::filesystem::path& path);

// A new private folder (mode 0700, owned by this user, unpredictable name, never one that
// existed before) for files we write and read back: the recording, a transcript, files handed
// to another program. It goes in temporaryFolder() when that folder is safe for it (ours and
// writable by nobody else, or shared with the sticky bit so nobody can move our folder away),
// else in the system's temporary folder under the same rule; removed with its contents when it
// goes.
class ScratchFolder {
  public:
    // Throws std::runtime_error with the reason when no such folder can be made.
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace nuvrel
