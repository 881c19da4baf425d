// The .env merge and the backend configuration lookup.
#include <gtest/gtest.h>

#include "backend/BackendConfig.h"
#include "backend/EnvLoader.h"
#include "core/Log.h"
#include "nuvrel/Version.h"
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
    std::filesystem::create_directories(dir / "cwd");
    test::writeFile(dir / "bundle" / ".env", "NUVREL_FROM=bundle\n");
    test::writeFile(dir / "cwd" / ".env", "NUVREL_FROM=cwd\nNUVREL_CWD_ONLY=1\n");
    {
        MapEnvironment env;
        LogCapture log;
        EXPECT_TRUE(EnvLoader::load({dir / "bundle" / ".env", dir / "cwd" / ".env"}, env));
        EXPECT_EQ(env.values(), (Vars{{"NUVREL_FROM", "bundle"}}));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"[Nuvrel] Loaded API keys from .env"});
    }
    {
        // Missing, a folder, and a file that is not UTF-8 are all skipped.
        std::filesystem::create_directories(dir / "folder.env");
        test::writeFile(dir / "latin1.env", "NUVREL_NAME=caf\xe9\n");
        MapEnvironment env;
        EXPECT_TRUE(EnvLoader::load({dir / "missing" / ".env", dir / "folder.env",
                                     dir / "latin1.env", dir / "cwd" / ".env"},
                                    env));
        EXPECT_EQ(env.values(), (Vars{{"NUVREL_FROM", "cwd"}, {"NUVREL_CWD_ONLY", "1"}}));
    }
    {
        MapEnvironment env;
        LogCapture log;
        EXPECT_FALSE(EnvLoader::load({dir / "missing" / ".env"}, env));
        EXPECT_TRUE(log.contains("[Nuvrel] No .env file found \u2014 using environment variables"));
    }
}

TEST(EnvLoad, CandidatesStartBesideTheProgramThenTheWorkingDirectory) {
    auto paths = EnvLoader::candidates("/opt/nuvrel/bin");
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[0], std::filesystem::path("/opt/nuvrel/bin/.env"));
    EXPECT_EQ(paths[1], std::filesystem::current_path() / ".env");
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
