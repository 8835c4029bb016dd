#include "core/state/target_history.hpp"

namespace vessa::state {

TargetHistory::TargetHistory() : storage_(kInitialRoom) {}

void TargetHistory::push(Sample sample)
{
    if (count_ >= max_len_ && count_ > 0) {
        head_ = (head_ + 1) % storage_.size();
        --count_;
    }
    if (count_ == storage_.size()) {
        grow();
    }
    storage_[(head_ + count_) % storage_.size()] = std::move(sample);
    ++count_;
}

void TargetHistory::grow()
{
    std::vector<Sample> larger(storage_.size() * 2);
    for (std::size_t i = 0; i < count_; ++i) {
        larger[i] = (*this)[i];
    }
    storage_ = std::move(larger);
    head_ = 0;
}

std::vector<Sample> TargetHistory::samples() const
{
    std::vector<Sample> out;
    out.reserve(count_);
    for_each([&](const Sample& sample) { out.push_back(sample); });
    return out;
}

TargetHistory new_target_history()
{
    return TargetHistory();
}

} // namespace vessa::state
