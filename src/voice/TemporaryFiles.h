#pragma once
// The temporary WAV files of the recorder and the transcriber: where they go, and reading,
// writing and removing them whole.

#include <filesystem>
#include <optional>
#include <string>

#include "core/records/Image.h"

namespace nuvrel {

// The user's temporary folder ($TMPDIR, else /tmp).
std::filesystem::path temporaryFolder();

// `prefix` + a new upper-case UUID + `suffix`, inside `folder`.
std::filesystem::path uniqueTemporaryPath(const std::filesystem::path& folder,
                                          const std::string& prefix, const std::string& suffix);

// The whole file; absent when it cannot be read.
std::optional<Bytes> readFileBytes(const std::filesystem::path& path);

// Creates or replaces the file with `bytes`; throws std::runtime_error with a description on
// failure.
void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes);

// Deletes the file if it exists; errors are ignored.
void removeFileQuietly(const std::filesystem::path& path);

}  // namespace nuvrel
