// Temporary files hold what the user said and saw: they go to the user's own runtime folder
// and are created exclusively with mode 0600, never through a planted file or link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>

#include "core/TemporaryFiles.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

// Sets a variable for one scope and puts the old value back.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(TemporaryFiles, TheRuntimeFolderWinsWhenSet) {
    {
        ScopedVariable runtime("XDG_RUNTIME_DIR", "/run/user/4242");
        EXPECT_EQ(temporaryFolder(), std::filesystem::path("/run/user/4242"));
    }
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        ScopedVariable runtime("XDG_RUNTIME_DIR", unusable);
        ScopedVariable tmp("TMPDIR", "/var/tmp");
        EXPECT_EQ(temporaryFolder(), std::filesystem::path("/var/tmp"));
    }
}

TEST(TemporaryFiles, PrivateFilesAreOwnerOnlyWhateverTheUmask) {
    test::TempDir dir;
    const mode_t oldMask = ::umask(0);
    writePrivateFile(dir / "a.wav", Bytes{1, 2, 3});
    const int fd = createPrivateFile(dir / "b.wav");
    ::umask(oldMask);
    ::close(fd);
    EXPECT_EQ(modeOf(dir / "a.wav"), 0600u);
    EXPECT_EQ(modeOf(dir / "b.wav"), 0600u);
    EXPECT_EQ(readFileBytes(dir / "a.wav"), (Bytes{1, 2, 3}));
}

// Another local user who guesses the name can plant a file (to read what we write) or a link
// (to make us overwrite one of our own files): both make the create fail, and neither the
// planted file nor the link's target changes.
TEST(TemporaryFiles, APlantedFileOrLinkIsNeverWrittenThrough) {
    test::TempDir dir;
    test::writeFile(dir / "victim", "precious");
    test::writeFile(dir / "planted.wav", "planted");
    std::filesystem::create_symlink(dir / "victim", dir / "link.wav");
    std::filesystem::create_symlink(dir / "absent", dir / "dangling.wav");
    for (const char* name : {"planted.wav", "link.wav", "dangling.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(writePrivateFile(dir / name, Bytes{9}), std::runtime_error);
        EXPECT_THROW(createPrivateFile(dir / name), std::runtime_error);
    }
    EXPECT_EQ(readFileBytes(dir / "victim"), (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    EXPECT_EQ(readFileBytes(dir / "planted.wav"), (Bytes{'p', 'l', 'a', 'n', 't', 'e', 'd'}));
    EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

}  // namespace
}  // namespace nuvrel
