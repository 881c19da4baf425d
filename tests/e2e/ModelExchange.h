#pragma once
// What the end-to-end suite and the soak bench share about one question: the spoken words
// played into the session's microphone, and the request the app sends the model (its text and
// the picture it carries).

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/records/Geometry.h"
#include "screen/ImageCodec.h"

namespace nuvrel::test {

// flite's awb voice saying `text`, then `silence` seconds of nothing: the recorder hears the
// last word before the keys go up, without a clock to wait on. Made once per folder and text.
std::filesystem::path spokenWav(const std::filesystem::path& folder, const std::string& text,
                                double silence = 0.6);

// The user message's text parts, joined.
std::string userText(const nlohmann::json& body);

// The picture a request carries, as sent: the data URL's media type and its bytes.
struct SentImage {
    std::string mediaType;
    Bytes bytes;
};
std::optional<SentImage> sentImage(const nlohmann::json& body);

// `point` (global screen pixels on `display`) in the pixels of the picture the request
// carried, as the model names places; absent when the request holds no readable picture.
std::optional<Point> inSentPicture(const nlohmann::json& body, const Rect& display, Point point);

}  // namespace nuvrel::test
