// Temporary files hold what the user said and saw: they go to the user's own runtime folder
// and are created exclusively with mode 0600, never through a planted file or link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>

#include "core/TemporaryFiles.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

using test::ScopedVariable;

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

// The run's folder holds the recording that becomes the question (and, with act mode, clicks
// and typing). Another local user plants folders under every name they can predict, and
// offers folders of their own as the parents; the folder we get is always new, ours, closed to
// them, and never inside a folder they could rename it out of.
TEST(TemporaryFiles, AScratchFolderIsNewOursAndClosedToAnotherUser) {
    if (!test::canActAsOtherUser()) GTEST_SKIP() << "needs root to act as another user";
    test::TempDir shared;  // a second /tmp: anyone may create, the sticky bit guards
    test::TempDir runtime;
    std::filesystem::permissions(shared.path(), std::filesystem::perms(01777));
    std::filesystem::permissions(runtime.path(), std::filesystem::perms(0755));
    const auto plant = [](const std::filesystem::path& path) {
        return test::runAsOtherUser([&] {
            if (::mkdir(path.c_str(), 0777) != 0) return 1;
            return ::chmod(path.c_str(), 0777) == 0 ? 0 : 1;
        });
    };
    // The names a folder keyed by our pid would have had.
    const std::string predictable = "nuvrel-run-" + std::to_string(::getpid());
    ASSERT_EQ(plant(shared / predictable), 0);
    ASSERT_EQ(plant(shared / "theirs"), 0);
    ASSERT_EQ(plant(shared / "theirs-open"), 0);

    struct Case {
        const char* what;
        std::optional<std::filesystem::path> runtimeFolder;
        std::filesystem::path tmpFolder;
        std::filesystem::path expectedParent;
    } cases[] = {
        {"our runtime folder", runtime.path(), shared.path(), runtime.path()},
        {"a runtime folder of theirs", shared / "theirs", shared.path(), shared.path()},
        {"no runtime folder", std::nullopt, shared.path(), shared.path()},
        {"a temporary folder of theirs", std::nullopt, shared / "theirs-open", "/tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedVariable xdg("XDG_RUNTIME_DIR", c.runtimeFolder ? c.runtimeFolder->c_str() : nullptr);
        ScopedVariable tmp("TMPDIR", c.tmpFolder.c_str());
        std::filesystem::path first, second;
        {
            ScratchFolder folder("nuvrel-run");
            ScratchFolder another("nuvrel-run");
            first = folder.path();
            second = another.path();
            EXPECT_EQ(first.parent_path(), c.expectedParent);
            EXPECT_NE(first, second);  // never reused
            EXPECT_NE(first.filename(), predictable);
            struct stat info {};
            ASSERT_EQ(::lstat(first.c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, ::getuid());
            EXPECT_EQ(info.st_mode & 07777, 0700u);
            // They can neither put a recording of their own in it nor move it away.
            const auto recording = folder / "nuvrel_recording_1.wav";
            const int wrote = test::runAsOtherUser([&] {
                const int fd = ::open(recording.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                if (fd >= 0) return 0;
                const std::filesystem::path away = first.string() + "-moved";
                return ::rename(first.c_str(), away.c_str()) == 0 ? 0 : 1;
            });
            EXPECT_EQ(wrote, 1);
        }
        EXPECT_FALSE(std::filesystem::exists(first));  // removed with the folder object
    }
}

}  // namespace
}  // namespace nuvrel
