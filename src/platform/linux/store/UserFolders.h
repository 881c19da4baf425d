#pragma once
// The user's XDG base folders: the variable when it holds an absolute path, otherwise the
// conventional folder below the home folder.

#include <filesystem>

namespace nuvrel {

// For example userFolder("XDG_DATA_HOME", ".local/share").
std::filesystem::path userFolder(const char* variable, const char* belowHome);

}  // namespace nuvrel
