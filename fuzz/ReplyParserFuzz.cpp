// Feeds arbitrary bytes, as a model reply, through every reader of replies and checks the
// promises they make: no crash, well-formed UTF-8 out, at most one rejection line per block,
// a caption of at most 250 characters that is never empty once assembled.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/Log.h"
#include "core/text/Case.h"
#include "core/text/Graphemes.h"
#include "core/text/Utf8.h"
#include "reasoning/StreamingResponseParser.h"
#include "reasoning/VisionResponse.h"
#include "screen/ActionExecutor.h"

using namespace nuvrel;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool wellFormed(std::string_view text) {
    return text::isValidUtf8(text);
}

std::size_t characters(std::string_view text) {
    return text::characterCount(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    LogCapture log;  // keeps the fuzzer's output quiet; cleared per input

    const StreamedVisionResult parsed = StreamingResponseParser::parse(text);
    check(wellFormed(parsed.caption));
    if (parsed.action) {
        check(wellFormed(parsed.action->action));
        check(text::lowercased(parsed.action->action) == parsed.action->action);
    }

    log.clear();
    const auto block = StreamingResponseParser::parseActionBlock(text);
    check(log.lines().size() <= 1);
    if (block && block->text) check(!block->text->empty() && wellFormed(*block->text));

    if (const auto json = VisionResponse::parseVisionResponse(text)) {
        check(wellFormed(json->caption) && wellFormed(json->action));
    }

    const std::string caption = VisionResponse::truncateCaption(text);
    check(wellFormed(caption));
    check(characters(caption) <= 250);

    log.clear();
    const VisionMeta meta{{-40.5, 12, 1920.9, 1080}, 1280, 720};
    const ComputerUseResult result = VisionResponse::computerUseResult(text, meta);
    check(!result.caption.empty());
    if (result.screenPoint) {
        check(result.screenPoint->x >= -40.5 && result.screenPoint->x <= -40.5 + 1920);
        check(result.screenPoint->y >= 12 && result.screenPoint->y <= 12 + 1080);
    }
    check(result.stopReason.has_value() == !parsed.action.has_value());
    check(log.lines().size() <= 2);

    try {
        ActionExecutor::keyPressFor(text);
    } catch (const ActionError&) {
    }
    check(wellFormed(ActionExecutor::describe(cu::Type{std::string(text)})) || !wellFormed(text));
    return 0;
}
