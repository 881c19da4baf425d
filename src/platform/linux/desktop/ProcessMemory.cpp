#include "platform/linux/desktop/ProcessMemory.h"

#include <malloc.h>

namespace nuvrel {

void keepFreedMemoryForReuse() {
    constexpr int kMegabyte = 1024 * 1024;
    mallopt(M_ARENA_MAX, 1);
    // Blocks up to this size come from the heap (32 MB is the largest the allocator takes)...
    mallopt(M_MMAP_THRESHOLD, 32 * kMegabyte);
    // ... and the heap keeps this much free memory at its top rather than trimming it.
    mallopt(M_TRIM_THRESHOLD, 64 * kMegabyte);
}

}  // namespace nuvrel
