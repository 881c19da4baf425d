#pragma once
// Fetches a model file over HTTP into its final place: the bytes go to "<name>.part" next to
// it, a later attempt resumes that part with a Range request (or starts over when the server
// answers with the whole file), the length and the optional SHA-256 are checked, and only a
// complete, verified file is renamed to the final name. Progress is the fraction of the whole
// file, from 0 to 1.

#include <filesystem>
#include <functional>
#include <string>

#include "core/runtime/CancelToken.h"
#include "platform/HttpTransport.h"

namespace nuvrel {

struct ModelDownload {
    std::string url;
    std::filesystem::path destination;
    std::string sha256;  // hex; empty: not checked
};

class ModelDownloader {
  public:
    explicit ModelDownloader(HttpTransport& http) : http_(http) {}

    // Returns once `destination` holds the file. Throws std::runtime_error with a description
    // for the user (CancellationError when cancelled); a partial download stays for the next
    // attempt unless it proved wrong.
    void fetch(const ModelDownload& download, const std::function<void(double)>& progress,
               const CancelToken& token = CancelToken());

    static std::filesystem::path partPath(const std::filesystem::path& destination);

  private:
    HttpTransport& http_;
};

}  // namespace nuvrel
