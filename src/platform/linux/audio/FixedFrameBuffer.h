#pragma once
// Gathers samples that arrive in pieces of any size into buffers of exactly N frames, the
// way the capture tap promises them; the rest goes out once more when capture stops.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace nuvrel {

class FixedFrameBuffer {
  public:
    explicit FixedFrameBuffer(std::size_t frames) : frames_(frames) { data_.reserve(frames); }

    template <class Deliver>
    void append(const float* samples, std::size_t count, Deliver&& deliver) {
        while (count > 0) {
            const std::size_t take = std::min(count, frames_ - data_.size());
            data_.insert(data_.end(), samples, samples + take);
            samples += take;
            count -= take;
            if (data_.size() == frames_) {
                deliver(data_.data(), data_.size());
                data_.clear();
            }
        }
    }

    template <class Deliver>
    void flush(Deliver&& deliver) {
        if (!data_.empty()) deliver(data_.data(), data_.size());
        data_.clear();
    }

  private:
    std::size_t frames_;
    std::vector<float> data_;
};

}  // namespace nuvrel
