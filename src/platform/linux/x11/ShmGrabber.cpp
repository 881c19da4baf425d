#include "platform/linux/x11/ShmGrabber.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

#include "platform/linux/x11/XErrorTrap.h"

namespace nuvrel::x11 {
namespace {

int maskShift(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

void toRgba(const XImage* image, Image& out) {
    const bool fast = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 &&
                      image->green_mask == 0xff00 && image->blue_mask == 0xff &&
                      image->byte_order == LSBFirst;
    for (int row = 0; row < out.height; ++row) {
        std::uint8_t* dst = out.rgba.data() + static_cast<std::size_t>(row) * out.width * 4;
        if (fast) {
            const auto* src = reinterpret_cast<const std::uint8_t*>(image->data) +
                              static_cast<std::size_t>(row) * image->bytes_per_line;
            for (int col = 0; col < out.width; ++col, src += 4, dst += 4) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = 255;
            }
            continue;
        }
        // Unusual visuals: slow but correct.
        const int rs = maskShift(image->red_mask), gs = maskShift(image->green_mask),
                  bs = maskShift(image->blue_mask);
        const unsigned long rm = image->red_mask >> rs, gm = image->green_mask >> gs,
                            bm = image->blue_mask >> bs;
        for (int col = 0; col < out.width; ++col, dst += 4) {
            unsigned long p = XGetPixel(const_cast<XImage*>(image), col, row);
            dst[0] = rm ? static_cast<std::uint8_t>(((p >> rs) & rm) * 255 / rm) : 0;
            dst[1] = gm ? static_cast<std::uint8_t>(((p >> gs) & gm) * 255 / gm) : 0;
            dst[2] = bm ? static_cast<std::uint8_t>(((p >> bs) & bm) * 255 / bm) : 0;
            dst[3] = 255;
        }
    }
}

}  // namespace

ShmGrabber::ShmGrabber(XConnection& x) : x_(x), shmAvailable_(XShmQueryExtension(x.display())) {
    segment_.shmid = -1;
}

ShmGrabber::~ShmGrabber() {
    releaseSegment();
}

void ShmGrabber::releaseSegment() {
    if (segmentBytes_ == 0) return;
    {
        XErrorTrap trap(x_.display());
        XShmDetach(x_.display(), &segment_);
    }
    shmdt(segment_.shmaddr);
    segment_ = {};
    segment_.shmid = -1;
    segmentBytes_ = 0;
}

bool ShmGrabber::ensureSegment(std::size_t bytes) {
    if (segmentBytes_ >= bytes) return true;
    releaseSegment();
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* addr = shmat(id, nullptr, 0);
    // Marked for removal at once: it goes away with the last detach, even if we crash.
    shmctl(id, IPC_RMID, nullptr);
    if (addr == reinterpret_cast<void*>(-1)) return false;
    segment_.shmid = id;
    segment_.shmaddr = static_cast<char*>(addr);
    segment_.readOnly = False;
    XErrorTrap trap(x_.display());
    XShmAttach(x_.display(), &segment_);
    if (trap.sync()) {
        shmdt(addr);
        segment_ = {};
        segment_.shmid = -1;
        return false;
    }
    segmentBytes_ = bytes;
    return true;
}

XImage* ShmGrabber::fetch(int x, int y, int width, int height, bool& shared) {
    Display* d = x_.display();
    const int screen = DefaultScreen(d);
    Visual* visual = DefaultVisual(d, screen);
    const int depth = DefaultDepth(d, screen);
    shared = false;
    if (shmAvailable_) {
        XErrorTrap trap(d);
        XImage* image =
            XShmCreateImage(d, visual, depth, ZPixmap, nullptr, &segment_, width, height);
        if (image && ensureSegment(static_cast<std::size_t>(image->bytes_per_line) * height)) {
            image->data = segment_.shmaddr;
            if (XShmGetImage(d, x_.root(), image, x, y, AllPlanes) && !trap.sync()) {
                shared = true;
                return image;
            }
            image->data = nullptr;
        }
        if (image) XDestroyImage(image);
    }
    XErrorTrap trap(d);
    XImage* image = XGetImage(d, x_.root(), x, y, width, height, AllPlanes, ZPixmap);
    if (trap.sync() && image) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

std::shared_ptr<Image> ShmGrabber::reusableImage(int width, int height) {
    std::shared_ptr<Image> image;
    if (last_ && last_.use_count() == 1) {
        image = std::move(last_);
    } else {
        image = std::make_shared<Image>();
    }
    image->width = width;
    image->height = height;
    image->rgba.resize(static_cast<std::size_t>(width) * height * 4);
    return image;
}

ImageRef ShmGrabber::grab(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    bool shared = false;
    XImage* image = fetch(x, y, width, height, shared);
    if (!image) return nullptr;
    auto out = reusableImage(width, height);
    toRgba(image, *out);
    if (shared) image->data = nullptr;  // the segment is ours, not Xlib's to free
    XDestroyImage(image);
    last_ = out;
    return out;
}

}  // namespace nuvrel::x11
