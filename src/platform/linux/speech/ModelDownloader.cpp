#include "platform/linux/speech/ModelDownloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "core/Errors.h"
#include "core/Log.h"
#include "platform/linux/speech/Sha256.h"

namespace nuvrel {
namespace {

// The partial file, never through a link someone placed at its name.
std::FILE* openPart(const std::filesystem::path& part, int mode) {
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | mode, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, mode == O_APPEND ? "ab" : "wb");
    if (!file) ::close(fd);
    return file;
}

// Idle limit: the transport's timeout ends a stalled transfer, never a slow one.
constexpr double kIdleTimeoutSeconds = 60;

std::optional<std::uintmax_t> parseNumber(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s.front()))) return std::nullopt;
    std::uintmax_t v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        v = v * 10 + static_cast<std::uintmax_t>(c - '0');
    }
    return v;
}

struct ContentRange {
    std::uintmax_t first = 0;
    std::optional<std::uintmax_t> total;
};

// "bytes 100-199/200" (the total may be "*").
std::optional<ContentRange> parseContentRange(const std::string& value) {
    const auto space = value.find(' ');
    const auto slash = value.find('/');
    if (space == std::string::npos || value.compare(0, space, "bytes") != 0) return std::nullopt;
    auto first = parseNumber(std::string_view(value).substr(space + 1));
    if (!first) return std::nullopt;
    ContentRange r{*first, std::nullopt};
    if (slash != std::string::npos)
        r.total = parseNumber(std::string_view(value).substr(slash + 1));
    return r;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

class Progress {
  public:
    explicit Progress(const std::function<void(double)>& report) : report_(report) {}
    void to(double fraction) {
        fraction = std::clamp(fraction, 0.0, 1.0);
        // About a hundred reports for the whole file: each one is a main-thread update.
        if (last_ >= 0 && fraction < 1.0 && fraction - last_ < 0.01) return;
        if (fraction <= last_) return;
        last_ = fraction;
        if (report_) report_(fraction);
    }

  private:
    const std::function<void(double)>& report_;
    double last_ = -1;
};

}  // namespace

std::filesystem::path ModelDownloader::partPath(const std::filesystem::path& destination) {
    return destination.string() + ".part";
}

void ModelDownloader::fetch(const ModelDownload& download,
                            const std::function<void(double)>& progressReport,
                            const CancelToken& token) {
    namespace fs = std::filesystem;
    Progress progress(progressReport);
    progress.to(0);
    const std::string wantedSha = lower(download.sha256);
    std::error_code ec;

    if (fs::exists(download.destination, ec)) {
        if (wantedSha.empty() || sha256OfFile(download.destination.string()) == wantedSha) {
            progress.to(1);
            return;
        }
        nvLog(LogLevel::info, LogCategory::speech,
              "Stored model %s does not match its checksum; downloading it again",
              download.destination.filename().c_str());
        fs::remove(download.destination, ec);
    }
    fs::create_directories(download.destination.parent_path(), ec);
    if (ec) {
        throw std::runtime_error("The speech model folder could not be created: " + ec.message());
    }
    // The model decides what we hear: its folder is ours alone, and nobody else's folder is
    // written to or read from.
    const fs::path folder = download.destination.parent_path();
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        throw std::runtime_error("The speech model folder is not the user's own: " +
                                 folder.string());
    }
    ::chmod(folder.c_str(), 0700);

    const fs::path part = partPath(download.destination);
    std::uintmax_t have = fs::exists(part, ec) ? fs::file_size(part, ec) : 0;
    if (ec) have = 0;

    HttpRequest request;
    request.url = download.url;
    request.followRedirects = true;   // model hosts hand files out from a CDN
    request.totalTimeoutSeconds = 0;  // a large file on a slow line; the idle limit still holds
    request.timeoutSeconds = kIdleTimeoutSeconds;
    if (have > 0) {
        request.headers.emplace_back("Range", "bytes=" + std::to_string(have) + "-");
        nvLog(LogLevel::info, LogCategory::speech, "Resuming the model download at %ju bytes",
              have);
    }

    int status = 0;
    std::string failure;  // set when the answer is not the file we asked for
    bool restartNext = false;
    std::optional<std::uintmax_t> total;
    std::uintmax_t received = 0;
    std::FILE* out = nullptr;
    auto closeOut = [&out] {
        if (out) std::fclose(out);
        out = nullptr;
    };

    auto onHead = [&](int st, const HttpHeaders& headers) {
        status = st;
        HttpResponse head;
        head.headers = headers;
        const auto length = head.header("Content-Length");
        const auto lengthValue = length ? parseNumber(*length) : std::nullopt;
        if (st == 206 && have > 0) {
            const auto range = parseContentRange(head.header("Content-Range").value_or(""));
            if (!range || range->first != have) {
                failure = "the server resumed at the wrong place";
                restartNext = true;
                return;
            }
            total = range->total
                        ? range->total
                        : (lengthValue ? std::optional(have + *lengthValue) : std::nullopt);
            received = have;
            out = openPart(part, O_APPEND);
        } else if (st == 200) {
            // The whole file (a server without ranges, or a fresh start).
            total = lengthValue;
            received = 0;
            out = openPart(part, O_TRUNC);
        } else {
            failure = "HTTP " + std::to_string(st);
            restartNext = st == 416;  // our part is longer than the file: start over
            return;
        }
        if (!out)
            failure = std::string("cannot write ") + part.string() + ": " + std::strerror(errno);
        if (total && *total > 0)
            progress.to(static_cast<double>(received) / static_cast<double>(*total));
    };
    auto onData = [&](std::string_view chunk) {
        if (!out) return false;
        if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) {
            failure = std::string("cannot write the model file: ") + std::strerror(errno);
            return false;
        }
        received += chunk.size();
        if (total && *total > 0)
            progress.to(static_cast<double>(received) / static_cast<double>(*total));
        return true;
    };

    try {
        http_.stream(request, token, onHead, onData);
    } catch (const CancellationError&) {
        closeOut();
        throw;
    } catch (const std::exception& e) {
        closeOut();
        throw std::runtime_error(std::string("The speech model download failed: ") + e.what());
    }

    if (!failure.empty()) {
        closeOut();
        if (restartNext) fs::remove(part, ec);
        throw std::runtime_error("The speech model download failed: " + failure);
    }
    if (!out) {
        throw std::runtime_error("The speech model download failed: no answer (HTTP " +
                                 std::to_string(status) + ")");
    }
    const bool flushed = std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    closeOut();
    if (!flushed) {
        throw std::runtime_error(std::string("The speech model could not be saved: ") +
                                 std::strerror(errno));
    }
    if (total && received != *total) {
        throw std::runtime_error("The speech model download was cut short (" +
                                 std::to_string(received) + " of " + std::to_string(*total) +
                                 " bytes)");
    }
    if (!wantedSha.empty() && sha256OfFile(part.string()) != wantedSha) {
        fs::remove(part, ec);
        throw std::runtime_error("The downloaded speech model does not match its SHA-256 checksum");
    }
    fs::rename(part, download.destination, ec);
    if (ec) throw std::runtime_error("The speech model could not be saved: " + ec.message());
    progress.to(1);
}

}  // namespace nuvrel
