#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/Log.h"

using namespace nuvrel;

TEST(LogTest, CaptureSeesPrefixedLinesFromAnyThread) {
    LogCapture capture;
    nvLog(LogLevel::info, LogCategory::accessibility, "AX: Extracted %d elements from %s", 3,
          "Files");
    nvLogAboutUser(LogLevel::info, LogCategory::speech, "Transcription: <%dc>", 12);
    nvLogLine(LogLevel::debug, LogCategory::app, std::string("a\0b", 3));
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([i] { nvLog(LogLevel::warning, LogCategory::app, "worker %d", i); });
    }
    for (auto& t : threads) t.join();
    EXPECT_TRUE(capture.contains("[Nuvrel] AX: Extracted 3 elements from Files"));
    EXPECT_TRUE(capture.contains("[Nuvrel][I] Transcription: <12c>"));
    EXPECT_TRUE(capture.contains(std::string("[Nuvrel] a\0b", 12)));
    EXPECT_EQ(capture.countPrefix("[Nuvrel] worker "), 4u);
    capture.clear();
    EXPECT_TRUE(capture.lines().empty());
}

TEST(LogTest, FilterNamesALevelThenCategoryLevels) {
    struct Case {
        const char* text;
        bool valid;
        LogLevel lowestApp;
        LogLevel lowestAccessibility;
    };
    const Case cases[] = {
        {"debug", true, LogLevel::debug, LogLevel::debug},
        {"warning", true, LogLevel::warning, LogLevel::warning},
        {"warning,accessibility:debug", true, LogLevel::warning, LogLevel::debug},
        {"accessibility:error", true, LogLevel::debug, LogLevel::error},
        {"error,app:info,accessibility:warning", true, LogLevel::info, LogLevel::warning},
        {"", false, {}, {}},
        {"loud", false, {}, {}},
        {"accessibility:debug,warning", false, {}, {}},  // a bare level comes first
        {"nothing:debug", false, {}, {}},
        {"app:", false, {}, {}},
        {"warning,", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto filter = parseLogFilter(c.text);
        ASSERT_EQ(filter.has_value(), c.valid);
        if (!filter) continue;
        EXPECT_EQ(filter->lowest[std::size_t(LogCategory::app)], c.lowestApp);
        EXPECT_EQ(filter->lowest[std::size_t(LogCategory::accessibility)], c.lowestAccessibility);
        EXPECT_TRUE(filter->shows(LogLevel::error, LogCategory::accessibility));
    }
    EXPECT_FALSE(parseLogFilter("warning")->shows(LogLevel::info, LogCategory::store));
}
