#include "voice/WavWriter.h"

#include <sndfile.h>

#include <stdexcept>

#include "core/TemporaryFiles.h"

namespace nuvrel {

std::unique_ptr<WavWriter> WavWriter::create(const std::filesystem::path& path, int sampleRate,
                                             std::string& error) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // The recording is what the user said: created exclusively, readable by the user alone.
    int fd = -1;
    try {
        fd = createPrivateFile(path);
    } catch (const std::runtime_error& e) {
        error = e.what();
        return nullptr;
    }
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, /*close_desc=*/SF_TRUE);
    if (file == nullptr) {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    return std::unique_ptr<WavWriter>(new WavWriter(file));
}

WavWriter::~WavWriter() {
    sf_close(static_cast<SNDFILE*>(file_));
}

bool WavWriter::append(const float* samples, std::size_t frames) {
    const auto written = sf_writef_float(static_cast<SNDFILE*>(file_), samples, sf_count_t(frames));
    return written == sf_count_t(frames);
}

}  // namespace nuvrel
