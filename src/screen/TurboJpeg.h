#pragma once
// The one owner of libjpeg-turbo handles and results: the screenshot's JPEG, its decoding for
// fingerprints and the image resized for the model all go through it.

#include <turbojpeg.h>

#include <memory>
#include <optional>

#include "core/records/Image.h"

namespace nuvrel::TurboJpeg {

struct HandleDeleter {
    void operator()(void* handle) const {
        if (handle) tjDestroy(handle);
    }
};
using Handle = std::unique_ptr<void, HandleDeleter>;

inline Handle compressor() {
    return Handle(tjInitCompress());
}
inline Handle decompressor() {
    return Handle(tjInitDecompress());
}

// A decode that ended with only a warning (a truncated stream that still decoded, say) left a
// usable picture.
inline bool decodedWell(int result, tjhandle handle) {
    return result == 0 || tjGetErrorCode(handle) == TJERR_WARNING;
}

// Takes ownership of what the encoder allocated, whether or not it succeeded; absent when it
// did not.
inline std::optional<Bytes> takeEncoded(int result, unsigned char* out, unsigned long size) {
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(out, tjFree);
    if (result != 0 || !out || size == 0) return std::nullopt;
    return Bytes(out, out + size);
}

}  // namespace nuvrel::TurboJpeg
