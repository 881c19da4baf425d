#pragma once
// A private folder (mode 0700, unpredictable name) under the temporary directory for the
// files handed to a speech program; removed with its contents when it goes.

#include <filesystem>
#include <string>

namespace nuvrel {

class ScratchFolder {
  public:
    // Throws std::runtime_error when the folder cannot be made.
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

}  // namespace nuvrel
