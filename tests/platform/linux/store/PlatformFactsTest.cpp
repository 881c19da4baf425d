// The Linux device identity and program facts.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <algorithm>
#include <regex>

#include "platform/linux/store/InstalledApp.h"
#include "platform/linux/store/MachineDeviceIdentity.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

TEST(MachineDeviceIdentityTest, StableUuidThatIsNotTheRawMachineId) {
    MachineDeviceIdentity identity;
    auto id = identity.platformUUID();
    ASSERT_TRUE(id);  // the test machines have /etc/machine-id
    EXPECT_TRUE(std::regex_match(
        *id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << *id;
    EXPECT_EQ(identity.platformUUID(), id);

    std::string raw = test::readFile("/etc/machine-id");
    raw.erase(std::remove(raw.begin(), raw.end(), '\n'), raw.end());
    std::string flat = *id;
    flat.erase(std::remove(flat.begin(), flat.end(), '-'), flat.end());
    std::transform(flat.begin(), flat.end(), flat.begin(), ::tolower);
    EXPECT_NE(flat, raw);
}

TEST(InstalledAppTest, OsVersionIsPrettyNameAndKernelRelease) {
    test::TempDir dir;
    test::writeFile(
        dir / "os-release",
        "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
    utsname u{};
    ASSERT_EQ(::uname(&u), 0);
    EXPECT_EQ(InstalledApp(dir / "os-release").osVersion(),
              std::string("Debian GNU/Linux 12 (bookworm) ") + u.release);
    EXPECT_EQ(InstalledApp(dir / "missing").osVersion(), std::string("Linux ") + u.release);

    InstalledApp app;
    EXPECT_FALSE(app.version().empty());
    EXPECT_FALSE(app.executableFolder().empty());
}

// An installed program reads only installed files; the source tree is for the build tree's.
TEST(InstalledAppTest, OnlyABuildTreeProgramFallsBackToTheSourceTree) {
    test::TempDir dir;
    const auto build = dir / "src" / "build";
    const auto source = dir / "src";
    std::filesystem::create_directories(dir / "prefix" / "bin");
    std::filesystem::create_directories(build / "app");
    EXPECT_EQ(InstalledApp::resourceFolderOf(dir / "prefix" / "bin", build, source),
              dir / "prefix" / "share" / "nuvrel");
    EXPECT_EQ(InstalledApp::resourceFolderOf(build / "app", build, source), source / "resources");
    EXPECT_EQ(InstalledApp::resourceFolderOf(build / ".." / "build2", build, source),
              dir / "src" / "build" / ".." / "share" / "nuvrel");
    std::filesystem::create_directories(dir / "prefix" / "share" / "nuvrel");
    EXPECT_EQ(InstalledApp::resourceFolderOf(dir / "prefix" / "bin", build, source),
              dir / "prefix" / "share" / "nuvrel");

    // The same decision gives the source folder whose development files (.env) may be read.
    struct Case {
        std::filesystem::path exe;
        std::filesystem::path expected;
    } cases[] = {
        {build / "app", source},
        {build / "tests" / "app" / ".." / "cli", source},
        {dir / "prefix" / "bin", {}},
        {build / ".." / "build2", {}},  // a sibling folder is not the build tree
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InstalledApp::developmentSourceFolderOf(c.exe, build, source), c.expected)
            << c.exe;
    }
    EXPECT_EQ(InstalledApp::developmentSourceFolderOf(build / "app", {}, source),
              std::filesystem::path());
}

}  // namespace
}  // namespace nuvrel
