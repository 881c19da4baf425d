// Feeds arbitrary bytes as a streamed chat reply. The first byte picks the chunk size, so that
// lines, "data: " prefixes and UTF-8 sequences get split across chunks; the promise is that the
// split never changes what is read, and that the text read is well-formed UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "core/Log.h"
#include "core/runtime/CancelToken.h"
#include "core/text/Utf8.h"
#include "reasoning/ChatStreamReader.h"

using namespace nuvrel;
using fuzz::check;

namespace {

struct Outcome {
    std::string fullText;
    bool done = false;
    std::optional<TokenUsage> usage;
};

Outcome read(std::string_view body, std::size_t step) {
    const CancelToken token;
    ChatStreamReader reader(token,
                            [](const std::string& caption) { check(text::isValidUtf8(caption)); });
    for (std::size_t at = 0; at < body.size(); at += step) {
        if (!reader.feed(body.substr(at, step))) break;
    }
    return {reader.fullText(), reader.done(), reader.usage()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    LogCapture log;
    const std::size_t step = 1 + data[0] % 17;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

    const Outcome whole = read(body, body.size() + 1);
    const Outcome pieces = read(body, step);
    check(whole.fullText == pieces.fullText);
    check(whole.done == pieces.done);
    check(whole.usage == pieces.usage);
    check(text::isValidUtf8(whole.fullText));
    check(text::isValidUtf8(ChatStreamReader::captionSoFar(whole.fullText)));

    ErrorBodyCollector errors;
    for (std::size_t at = 0; at < body.size(); at += step) {
        if (!errors.feed(body.substr(at, step))) break;
    }
    check(errors.bytes().size() <= ErrorBodyCollector::limit + 1);
    check(text::isValidUtf8(errors.message(500)));
    return 0;
}
