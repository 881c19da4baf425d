#include "ModelExchange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "LinuxTestSupport.h"
#include "core/Base64.h"
#include "support/TestSupport.h"

namespace nuvrel::test {

namespace fs = std::filesystem;
using Json = nlohmann::json;

fs::path spokenWav(const fs::path& folder, const std::string& text, double silence) {
    fs::path path = folder / (text + ".wav");
    if (fs::exists(path)) return path;
    const fs::path raw = folder / "flite.wav";
    EXPECT_EQ(runProgram({"flite", "-voice", "awb", "-t", text, "-o", raw.string()}), 0);
    std::string wav = readFile(raw);
    // A canonical RIFF header from flite: the format at 12, the samples in the "data" chunk.
    const auto data = wav.find("data", 12);
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || data == std::string::npos) {
        ADD_FAILURE() << "flite wrote no WAV file";
        return path;
    }
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(wav[at])) |
               std::uint32_t(std::uint8_t(wav[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(wav[at + 2])) << 16 |
               std::uint32_t(std::uint8_t(wav[at + 3])) << 24;
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) wav[at + i] = char((v >> (8 * i)) & 0xff);
    };
    const std::uint32_t byteRate = u32(28);
    const std::size_t samplesEnd = data + 8 + u32(data + 4);
    wav.resize(samplesEnd);
    wav.append(std::size_t(byteRate * silence) & ~std::size_t(3), '\0');
    put32(data + 4, std::uint32_t(wav.size() - data - 8));
    put32(4, std::uint32_t(wav.size() - 8));
    writeFile(path, wav);
    return path;
}

std::string userText(const Json& body) {
    std::string text;
    for (const auto& message : body.value("messages", Json::array())) {
        if (message.value("role", "") != "user" || !message["content"].is_array()) continue;
        for (const auto& part : message["content"]) {
            if (part.value("type", "") == "text") text += part.value("text", "");
        }
    }
    return text;
}

std::optional<SentImage> sentImage(const Json& body) {
    for (const auto& message : body.value("messages", Json::array())) {
        if (!message["content"].is_array()) continue;
        for (const auto& part : message["content"]) {
            if (part.value("type", "") != "image_url") continue;
            const std::string url = part["image_url"].value("url", "");
            const auto comma = url.find(',');
            const auto semicolon = url.find(';');
            if (url.rfind("data:", 0) != 0 || comma == std::string::npos ||
                semicolon == std::string::npos)
                return std::nullopt;
            auto bytes = base64Decode(url.substr(comma + 1));
            if (!bytes) return std::nullopt;
            return SentImage{url.substr(5, semicolon - 5), Bytes(bytes->begin(), bytes->end())};
        }
    }
    return std::nullopt;
}

std::optional<Point> inSentPicture(const Json& body, const Rect& display, Point point) {
    const auto image = sentImage(body);
    const auto decoded = image ? ImageCodec::decode(image->bytes) : std::nullopt;
    if (!decoded) return std::nullopt;
    return Point{
        double(std::lround((point.x - display.x) * decoded->width / std::trunc(display.width))),
        double(std::lround((point.y - display.y) * decoded->height / std::trunc(display.height)))};
}

}  // namespace nuvrel::test
