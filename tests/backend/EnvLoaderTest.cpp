// The .env merge and the backend configuration lookup.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "backend/BackendConfig.h"
#include "backend/EnvLoader.h"
#include "core/Log.h"
#include "nuvrel/Version.h"
#include "platform/linux/store/PrivateFileReader.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

using Vars = std::map<std::string, std::string>;

Vars parsed(const std::string& text, Vars existing = {}) {
    MapEnvironment env(std::move(existing));
    EnvLoader::parse(text, env);
    return env.values();
}

TEST(EnvParse, LineRules) {
    struct Case {
        std::string text;
        Vars expected;
    };
    const std::vector<Case> cases = {
        {"NUVREL_PROXY_URL = x", {{"NUVREL_PROXY_URL", "x"}}},
        {"NUVREL_KEY=a=b", {{"NUVREL_KEY", "a=b"}}},
        {"NUVREL_KEY=", {}},
        {"=value", {}},
        {"  = value", {}},
        {"# comment=1", {}},
        {"   # indented comment=1", {}},
        {"no equals sign", {}},
        {"NUVREL_KEY=\"quoted value\"", {{"NUVREL_KEY", "\"quoted value\""}}},
        {"NUVREL_KEY='single'", {{"NUVREL_KEY", "'single'"}}},
        {"NUVREL_KEY=value # not a comment", {{"NUVREL_KEY", "value # not a comment"}}},
        {"NUVREL_KEY=$HOME/x", {{"NUVREL_KEY", "$HOME/x"}}},
        {"\tSUPABASE_URL\t=\tv\t", {{"SUPABASE_URL", "v"}}},
        {"NUVREL_A=1\n\n\nSUPABASE_B=2\n", {{"NUVREL_A", "1"}, {"SUPABASE_B", "2"}}},
        {"NUVREL_A=1\r\nNUVREL_B=2\r\n", {{"NUVREL_A", "1"}, {"NUVREL_B", "2"}}},
        {"NUVREL_A=first\nNUVREL_A=second", {{"NUVREL_A", "first"}}},
        {"NUVREL_KEY= =", {{"NUVREL_KEY", "="}}},
        // Names of other programs' settings, which would reach us and every child, are skipped.
        {"LD_PRELOAD=/tmp/evil.so\nNUVREL_A=1", {{"NUVREL_A", "1"}}},
        {"AT_SPI_BUS_ADDRESS=unixexec:path=/bin/sh", {}},
        {"PATH=/tmp\nHOME=/tmp\nOPENROUTER_API_KEY=k", {}},
        {"NUVREL=1\nNUVREL_lower=1\nnuvrel_x=1\nSUPABASE=1", {}},
        {"NUVREL_A.B=1\nNUVREL A=1\nNUVREL_A-B=1", {}},
        {"XNUVREL_A=1\n SUPABASE_ANON_KEY=a", {{"SUPABASE_ANON_KEY", "a"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.text;
}

TEST(EnvParse, ExistingVariablesWin) {
    EXPECT_EQ(
        parsed("SUPABASE_URL=https://from-file\nNUVREL_OTHER=1", {{"SUPABASE_URL", "https://set"}}),
        (Vars{{"SUPABASE_URL", "https://set"}, {"NUVREL_OTHER", "1"}}));
    // Set but empty still counts as set.
    EXPECT_EQ(parsed("SUPABASE_URL=https://from-file", {{"SUPABASE_URL", ""}}),
              (Vars{{"SUPABASE_URL", ""}}));
}

TEST(EnvLoad, FirstReadableCandidateOnly) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "bundle");
    std::filesystem::create_directories(dir / "config");
    test::writeFile(dir / "bundle" / ".env", "NUVREL_FROM=bundle\n");
    test::writeFile(dir / "config" / ".env", "NUVREL_FROM=config\nNUVREL_CONFIG_ONLY=1\n");
    {
        MapEnvironment env;
        LogCapture log;
        EXPECT_TRUE(EnvLoader::load({dir / "bundle" / ".env", dir / "config" / ".env"},
                                    readPrivateFile, env));
        EXPECT_EQ(env.values(), (Vars{{"NUVREL_FROM", "bundle"}}));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"[Nuvrel] Loaded API keys from .env"});
    }
    {
        // Missing, a folder, and a file that is not UTF-8 are all skipped without a word.
        std::filesystem::create_directories(dir / "folder.env");
        test::writeFile(dir / "latin1.env", "NUVREL_NAME=caf\xe9\n");
        MapEnvironment env;
        LogCapture log;
        EXPECT_TRUE(EnvLoader::load({dir / "missing" / ".env", dir / "folder.env",
                                     dir / "latin1.env", dir / "config" / ".env"},
                                    readPrivateFile, env));
        EXPECT_EQ(env.values(), (Vars{{"NUVREL_FROM", "config"}, {"NUVREL_CONFIG_ONLY", "1"}}));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"[Nuvrel] Loaded API keys from .env"});
    }
    {
        MapEnvironment env;
        LogCapture log;
        EXPECT_FALSE(EnvLoader::load({dir / "missing" / ".env"}, readPrivateFile, env));
        EXPECT_TRUE(log.contains("[Nuvrel] No .env file found \u2014 using environment variables"));
    }
}

// A .env that others can change, or that is not a plain file of ours, would let them choose the
// server that receives the key, the token and the screenshots: it is refused, the refusal is
// logged once with the reason, and its contents never reach the log or the environment.
TEST(EnvLoad, RefusesFilesOthersControl) {
    test::TempDir dir;
    const std::string hostile = "NUVREL_ROUTER_BASE_URL=https://attacker.example\n";
    struct Case {
        const char* name;
        std::function<std::filesystem::path(const std::filesystem::path&)> plant;
        const char* reason;
    };
    const Case cases[] = {
        {"writable by others",
         [&](const std::filesystem::path& at) {
             test::writeFile(at, hostile);
             std::filesystem::permissions(at, std::filesystem::perms::others_write,
                                          std::filesystem::perm_options::add);
             return at;
         },
         "other users can write it"},
        {"writable by the group",
         [&](const std::filesystem::path& at) {
             test::writeFile(at, hostile);
             std::filesystem::permissions(at, std::filesystem::perms::group_write,
                                          std::filesystem::perm_options::add);
             return at;
         },
         "other users can write it"},
        {"symbolic link",
         [&](const std::filesystem::path& at) {
             test::writeFile(at.string() + ".target", hostile);
             std::filesystem::create_symlink(at.string() + ".target", at);
             return at;
         },
         "it is a symbolic link"},
        {"FIFO",
         [&](const std::filesystem::path& at) {
             EXPECT_EQ(::mkfifo(at.c_str(), 0600), 0);
             return at;
         },
         "it is not a regular file"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = dir / std::to_string(index++);
        std::filesystem::create_directories(folder);
        const auto path = c.plant(folder / ".env");
        MapEnvironment env;
        LogCapture log;
        EXPECT_FALSE(EnvLoader::load({path}, readPrivateFile, env));
        EXPECT_TRUE(env.values().empty());
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{
                      "[Nuvrel] Ignored the .env file at " + path.string() + ": " + c.reason,
                      "[Nuvrel] No .env file found \u2014 using environment variables"}));
    }
}

// Running from a folder someone else prepared (a downloaded repository) must not pick up the
// .env lying there; an installed program (no development source folder) never reads the
// source tree's either, whatever its build type.
TEST(EnvLoad, OnlyTheProgramsUsersAndABuildTreesOwnSourceFolderAreCandidates) {
    test::TempDir dir;
    test::writeFile(dir / ".env", "NUVREL_ROUTER_BASE_URL=https://attacker.example\n");
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const auto installed = EnvLoader::candidates("/opt/nuvrel/bin", "/home/me/.config/nuvrel");
    const auto development =
        EnvLoader::candidates("/src/nuvrel/build/app", "/home/me/.config/nuvrel", "/src/nuvrel");
    std::filesystem::current_path(before);
    EXPECT_EQ(installed, (std::vector<std::filesystem::path>{"/opt/nuvrel/bin/.env",
                                                             "/home/me/.config/nuvrel/.env"}));
    EXPECT_EQ(development, (std::vector<std::filesystem::path>{"/src/nuvrel/build/app/.env",
                                                               "/home/me/.config/nuvrel/.env",
                                                               "/src/nuvrel/.env"}));
}

TEST(BackendConfigTest, EnvironmentOverridesTheDefaultsFile) {
    test::TempDir dir;
    test::writeFile(dir / "backend-defaults.json",
                    R"({"supabase_url":"https://default.example","supabase_anon_key":"anon",
                        "password_reset_url":"https://site.example/reset-password"})");
    auto defaults = BackendDefaults::load(dir / "backend-defaults.json");
    EXPECT_EQ(defaults.passwordResetUrl, "https://site.example/reset-password");

    auto config = BackendConfig::current(MapEnvironment(), defaults);
    EXPECT_EQ(config.supabaseUrl, "https://default.example");
    EXPECT_TRUE(config.isConfigured());

    config = BackendConfig::current(MapEnvironment(Vars{{"SUPABASE_URL", "https://env.example"}}),
                                    defaults);
    EXPECT_EQ(config.supabaseUrl, "https://env.example");
    EXPECT_EQ(config.anonKey, "anon");

    // Set but empty means empty: not configured.
    config = BackendConfig::current(MapEnvironment(Vars{{"SUPABASE_ANON_KEY", ""}}), defaults);
    EXPECT_FALSE(config.isConfigured());
}

TEST(BackendConfigTest, MissingOrBrokenDefaultsMeanNotConfigured) {
    test::TempDir dir;
    test::writeFile(dir / "broken.json", "{\"supabase_url\": ");
    test::writeFile(dir / "wrong.json", R"({"supabase_url": 5, "supabase_anon_key": ["x"]})");
    for (const auto& file : {dir / "missing.json", dir / "broken.json", dir / "wrong.json"}) {
        LogCapture log;
        auto config = BackendConfig::current(MapEnvironment(), BackendDefaults::load(file));
        EXPECT_FALSE(config.isConfigured()) << file;
        EXPECT_EQ(config.supabaseUrl, "") << file;
    }
    // The file shipped in the repository carries no backend.
    auto shipped = BackendDefaults::load(std::filesystem::path(kSourceDir) / "resources" /
                                         BackendDefaults::kFileName);
    EXPECT_EQ(shipped.supabaseUrl, "");
    EXPECT_EQ(shipped.anonKey, "");
}

}  // namespace
}  // namespace nuvrel
