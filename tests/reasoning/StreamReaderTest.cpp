// Reading the event stream without a network: line cutting at any chunk boundary, the
// caption shown while streaming, usage figures and the capped error body.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/Errors.h"
#include "core/runtime/Clock.h"
#include "reasoning/ChatStreamReader.h"
#include "support/ChatEvents.h"

namespace nuvrel {
namespace {

const auto event = test::contentEvent;

struct Fed {
    std::string fullText;
    std::vector<std::string> captions;
    bool stillReading = true;
    std::optional<TokenUsage> usage;
};

Fed feedInPieces(const std::string& body, std::size_t split1, std::size_t split2) {
    Fed fed;
    CancelToken token;
    ChatStreamReader reader(token, [&](const std::string& c) { fed.captions.push_back(c); });
    for (auto piece : {std::string_view(body).substr(0, split1),
                       std::string_view(body).substr(split1, split2 - split1),
                       std::string_view(body).substr(split2)}) {
        if (!reader.feed(piece)) {
            fed.stillReading = false;
            break;
        }
    }
    fed.fullText = reader.fullText();
    fed.usage = reader.usage();
    return fed;
}

TEST(ChatStreamReader, SameResultWhereverTheChunksAreCut) {
    const std::string body =
        ": keep-alive\r\n\r\n" +
        std::string("data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\r\n\r\n") +
        event("Öffne das Me") + event("nü \u2014 ok") + "event: message\n" +
        "data:{\"choices\":[{\"delta\":{\"content\":\"no space\"}}]}\n" +
        "data: {\"error\":{\"message\":\"x\"}}\n" + "data: not json\n" +
        "   data: {\"choices\":[{\"delta\":{\"content\":\"!\"}}]}   \n" + "data: [DONE]\n\n" +
        event("after done");
    for (std::size_t a = 0; a <= body.size(); ++a) {
        for (std::size_t b = a; b <= body.size(); b += 7) {
            const auto fed = feedInPieces(body, a, b);
            ASSERT_EQ(fed.fullText, "Öffne das Menü \u2014 ok!") << a << "," << b;
            ASSERT_EQ(fed.captions,
                      (std::vector<std::string>{"Öffne das Me", "Öffne das Menü \u2014 ok",
                                                "Öffne das Menü \u2014 ok!"}));
            ASSERT_FALSE(fed.stillReading);
        }
    }
}

TEST(ChatStreamReader, CaptionStopsGrowingAtTheMarker) {
    const auto fed = feedInPieces(
        event("Open the File menu.\n---ACT") + event("ION---\nx=10") + event("\ny=20"), 0, 0);
    EXPECT_EQ(fed.captions,
              (std::vector<std::string>{"Open the File menu.\n---ACT", "Open the File menu.",
                                        "Open the File menu."}));
    EXPECT_EQ(ChatStreamReader::captionSoFar("  lead ---ACTION--- a ---ACTION---"), "lead");
    EXPECT_EQ(ChatStreamReader::captionSoFar("  untrimmed \n"), "  untrimmed \n");
}

TEST(ChatStreamReader, IgnoresInvalidUTF8LinesAndTheUnterminatedLastLine) {
    const std::string badLine = "data: {\"choices\":[{\"delta\":{\"content\":\"\xC3\x28\"}}]}\n";
    const auto fed = feedInPieces(
        event("a") + badLine + event("b") + "data: {\"choices\":[{\"delta\":{\"content\":\"c\"}}]}",
        3, 40);
    EXPECT_EQ(fed.fullText, "ab");
    EXPECT_TRUE(fed.stillReading);
}

TEST(ChatStreamReader, KeepsTheUsageOfTheLastEventThatCarriesOne) {
    const auto fed = feedInPieces(
        event("hi") +
            "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":1200,\"completion_tokens\":35,"
            "\"total_tokens\":1235}}\n\ndata: [DONE]\n",
        5, 9);
    EXPECT_EQ(fed.usage, (TokenUsage{1200, 35, 1235}));
    EXPECT_FALSE(feedInPieces(event("hi"), 0, 0).usage);
}

TEST(ChatStreamReader, CancellationIsNoticedAtTheNextLineEnd) {
    CancelSource source(SystemClock::shared());
    const CancelToken token = source.token();
    int calls = 0;
    ChatStreamReader reader(token, [&](const std::string&) {
        ++calls;
        source.cancel();
    });
    EXPECT_THROW(reader.feed(event("one") + event("two")), CancellationError);
    EXPECT_EQ(calls, 1);
}

// A server sending one endless line, or an endless reply, fills no memory.
TEST(ChatStreamReader, AnEndlessLineOrReplyIsRefused) {
    CancelToken token;
    ChatStreamReader line(token, nullptr);
    const std::string chunk(64 << 10, 'x');
    EXPECT_THROW(
        {
            for (int i = 0; i < 17; ++i) line.feed(chunk);
        },
        TransportError);

    ChatStreamReader reply(token, nullptr);
    const std::string piece = event(std::string(4096, 'y'));
    std::size_t fed = 0;
    try {
        for (; fed < 100; ++fed) reply.feed(piece);
        ADD_FAILURE() << "read " << reply.fullText().size() << " bytes";
    } catch (const TransportError&) {
    }
    EXPECT_EQ(fed, ChatStreamReader::maxTextBytes / 4096);
    EXPECT_LE(reply.fullText().size(), ChatStreamReader::maxTextBytes);
}

TEST(StreamDelta, OnlyAStringContentOfTheFirstChoice) {
    using StreamingResponseParser::extractStreamDelta;
    EXPECT_EQ(
        extractStreamDelta(R"({"choices":[{"delta":{"content":"x"}},{"delta":{"content":"y"}}]})"),
        "x");
    EXPECT_EQ(extractStreamDelta(R"({"choices":[{"delta":{"content":""}}]})"), "");
    for (const char* none :
         {R"({"choices":[{"delta":{"content":null}}]})", R"({"choices":[]})",
          R"({"choices":[{"delta":{"role":"assistant"}}]})", R"({"choices":[{"delta":"text"}]})",
          R"({"error":{"code":429}})", R"([1,2])", "{", ""}) {
        EXPECT_FALSE(extractStreamDelta(none)) << none;
    }
}

TEST(ErrorBodyCollector, ReadsAtMost2001BytesAndShows200Characters) {
    ErrorBodyCollector collector;
    const std::string body(5000, 'e');
    std::size_t offered = 0;
    while (offered < body.size() && collector.feed(std::string_view(body).substr(offered, 700))) {
        offered += 700;
    }
    EXPECT_EQ(collector.bytes().size(), 2001u);
    EXPECT_EQ(collector.message(500), "OpenRouter error 500: " + std::string(200, 'e'));

    ErrorBodyCollector accented;  // characters, not bytes
    std::string text;
    for (int i = 0; i < 250; ++i) text += "é";
    EXPECT_TRUE(accented.feed(text.substr(0, 333)));
    EXPECT_TRUE(accented.feed(text.substr(333)));
    std::string expected;
    for (int i = 0; i < 200; ++i) expected += "é";
    EXPECT_EQ(accented.message(429), "OpenRouter error 429: " + expected);

    ErrorBodyCollector invalid;
    invalid.feed("bad \xFF body");
    EXPECT_EQ(invalid.message(502), "OpenRouter error 502: ");
}

}  // namespace
}  // namespace nuvrel
