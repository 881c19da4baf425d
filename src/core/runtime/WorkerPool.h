#pragma once
// A small fixed pool of background threads for fire-and-forget work (telemetry, mapping
// writes). Destruction finishes the queued work and joins the threads.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nuvrel {

class WorkerPool {
  public:
    explicit WorkerPool(unsigned threads = 2);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> work);
    // Blocks until every submitted item has finished (tests use it instead of sleeping).
    void waitIdle();

  private:
    void loop();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    unsigned running_ = 0;
    bool stopping_ = false;
};

}  // namespace nuvrel
