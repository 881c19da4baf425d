#pragma once
// Pixels of the root window through one MIT-SHM segment that is kept and reused: a fresh buffer
// per capture costs more in page faults than the copy itself. Falls back to XGetImage where the
// server offers no shared memory (a remote display).

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <memory>

#include "core/records/Image.h"
#include "platform/linux/x11/XConnection.h"

namespace nuvrel::x11 {

class ShmGrabber {
  public:
    explicit ShmGrabber(XConnection& x);
    ~ShmGrabber();
    ShmGrabber(const ShmGrabber&) = delete;
    ShmGrabber& operator=(const ShmGrabber&) = delete;

    // The root's pixels in the given area (root coordinates, already inside the root) as RGBA;
    // null on failure. Not thread-safe: the owner serializes calls.
    ImageRef grab(int x, int y, int width, int height);

  private:
    bool ensureSegment(std::size_t bytes);
    void releaseSegment();
    XImage* fetch(int x, int y, int width, int height, bool& shared);
    std::shared_ptr<Image> reusableImage(int width, int height);

    XConnection& x_;
    bool shmAvailable_;
    XShmSegmentInfo segment_{};
    std::size_t segmentBytes_ = 0;
    std::shared_ptr<Image> last_;  // its pixels are reused once no caller holds it any more
};

}  // namespace nuvrel::x11
