#pragma once
// How the process's allocator hands back memory. Each question allocates screen-sized buffers
// (the display picture, its planes, the resized picture, the request body) on a worker thread
// that is new for every question. By default the allocator returns such blocks to the system
// when they are freed, or gives the new thread a fresh arena, so every question faults its
// buffers in page by page again: on a virtual machine that is most of the time between the
// release and the model request (about 15 ms of the 30 ms allowed for a 1920 x 1080 display).

namespace nuvrel {

// One arena for all threads, and freed memory of up to 64 MB kept for reuse instead of being
// returned at once. Call first thing in main(), before any thread starts.
void keepFreedMemoryForReuse();

}  // namespace nuvrel
