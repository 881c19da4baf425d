#pragma once
// A WAV file being written: linear PCM, 32-bit float, one channel.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace nuvrel {

class WavWriter {
  public:
    // Creates the file; null with `error` set when it cannot be created.
    static std::unique_ptr<WavWriter> create(const std::filesystem::path& path, int sampleRate,
                                             std::string& error);
    // Closes the file, completing its header.
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Appends frames; false when the write failed.
    bool append(const float* samples, std::size_t frames);

  private:
    explicit WavWriter(void* file) : file_(file) {}
    void* file_;  // SNDFILE*, kept out of this header
};

}  // namespace nuvrel
