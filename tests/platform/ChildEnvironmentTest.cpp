// What the programs we start inherit: no secrets, nothing that changes how they load.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "platform/ChildEnvironment.h"
#include "platform/HelperProgram.h"
#include "platform/linux/speech/ChildProcess.h"
#include "platform/linux/speech/SpeechEngineChoice.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

TEST(ChildEnvironmentTest, KeepsWhatADesktopProgramNeedsAndNothingElse) {
    const char* entries[] = {"PATH=:/usr/bin:bin:.::/bin:",
                             "HOME=/home/ada",
                             "DISPLAY=:0",
                             "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1/bus",
                             "XDG_RUNTIME_DIR=/run/user/1",
                             "LANG=de_DE.UTF-8",
                             "LC_TIME=en_GB.UTF-8",
                             "NUVREL_OPENROUTER_KEY=sk-secret",
                             "SUPABASE_ANON_KEY=anon",
                             "LD_PRELOAD=/tmp/evil.so",
                             "LD_LIBRARY_PATH=/tmp",
                             "AT_SPI_BUS_ADDRESS=unixexec:path=/bin/sh",
                             "GIO_EXTRA_MODULES=/tmp",
                             "LC_=x",
                             "LC_time=x",
                             "no equals sign",
                             nullptr};
    EXPECT_EQ(childEnvironment(entries),
              (std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=/home/ada", "DISPLAY=:0",
                                        "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1/bus",
                                        "XDG_RUNTIME_DIR=/run/user/1", "LANG=de_DE.UTF-8",
                                        "LC_TIME=en_GB.UTF-8"}));
    EXPECT_TRUE(childEnvironment(nullptr).empty());
}

TEST(ChildEnvironmentTest, AStartedProgramDoesNotSeeTheKey) {
    ASSERT_EQ(setenv("NUVREL_OPENROUTER_KEY", "sk-or-secret", 1), 0);
    ASSERT_EQ(setenv("SUPABASE_ANON_KEY", "anon-secret", 1), 0);
    ChildProcess child({"/bin/sh", "-c", "env >&2"}, true);
    const auto exit = child.waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10));
    unsetenv("NUVREL_OPENROUTER_KEY");
    unsetenv("SUPABASE_ANON_KEY");
    ASSERT_TRUE(exit && exit->success());
    EXPECT_EQ(child.stderrText().find("secret"), std::string::npos) << child.stderrText();
    EXPECT_NE(child.stderrText().find("PATH="), std::string::npos) << child.stderrText();
}

// A relative PATH entry names whatever folder we were started in.
TEST(ChildEnvironmentTest, OnlyAbsolutePathEntriesAreSearched) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "bin");
    test::writeFile(dir / "bin" / "whisper-cli", "#!/bin/sh\n");
    std::filesystem::permissions(dir / "bin" / "whisper-cli", std::filesystem::perms::owner_all);
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const auto relative = findExecutable("whisper-cli", "bin:.:/nonexistent");
    const auto empty = findExecutable("whisper-cli", ":/nonexistent");
    std::filesystem::current_path(dir.path() / "bin");
    const auto cwd = findExecutable("whisper-cli", "::");
    std::filesystem::current_path(before);
    EXPECT_EQ(relative, std::nullopt);
    EXPECT_EQ(empty, std::nullopt);
    EXPECT_EQ(cwd, std::nullopt);
    EXPECT_EQ(findExecutable("whisper-cli", "/nonexistent:" + (dir / "bin").string()),
              (dir / "bin" / "whisper-cli").string());
}

// The desktop's helpers (gsettings, a settings window, the mixer, the URL opener) start like
// every other child: found in the system's folders whatever our PATH says, without our
// secrets, our descriptors or a PATH that searches the folder they run in.
TEST(ChildEnvironmentTest, AHelperProgramStartsLikeEveryOtherChild) {
    test::TempDir dir;
    const auto planted = dir / "nuvrel-planted-helper";
    test::writeFile(planted, "#!/bin/sh\ntouch '" + (dir / "planted-ran").string() + "'\n");
    std::filesystem::permissions(planted, std::filesystem::perms::owner_all);
    const int ours = ::open("/dev/null", O_RDONLY);  // no close-on-exec
    ASSERT_GE(ours, 0);
    ASSERT_EQ(::dup2(ours, 57), 57);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ASSERT_EQ(setenv("PATH", (".:" + dir.path().string() + ":/usr/bin:/bin").c_str(), 1), 0);
    ASSERT_EQ(setenv("NUVREL_OPENROUTER_KEY", "sk-or-secret", 1), 0);
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());

    const bool plantedStarted = runHelperProgram({"nuvrel-planted-helper"});
    const auto seen = dir / "seen";
    const bool shellRan = runHelperProgram(
        {"sh", "-c",
         "{ env; if [ -e /proc/self/fd/57 ]; then echo LEAKED-DESCRIPTOR; fi; } > '" +
             seen.string() + "'"});

    std::filesystem::current_path(before);
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("NUVREL_OPENROUTER_KEY");
    ::close(57);
    ::close(ours);
    EXPECT_FALSE(plantedStarted);
    EXPECT_FALSE(std::filesystem::exists(dir / "planted-ran"));
    ASSERT_TRUE(shellRan);
    const std::string environment = test::readFile(seen);
    EXPECT_EQ(environment.find("sk-or-secret"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("LEAKED-DESCRIPTOR"), std::string::npos) << environment;
    EXPECT_NE(environment.find("PATH=" + dir.path().string() + ":/usr/bin:/bin\n"),
              std::string::npos)
        << environment;
}

}  // namespace
}  // namespace nuvrel
