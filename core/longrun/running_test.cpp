#include "core/longrun/running_test.hpp"

namespace vessa::longrun {

void PendingSamples::append(std::vector<LongRunSample> samples)
{
    std::lock_guard lock(mutex_);
    for (auto& sample : samples) {
        samples_.push_back(std::move(sample));
    }
    trim();
}

std::vector<LongRunSample> PendingSamples::take_all()
{
    std::lock_guard lock(mutex_);
    std::vector<LongRunSample> all(std::make_move_iterator(samples_.begin()), std::make_move_iterator(samples_.end()));
    samples_.clear();
    return all;
}

void PendingSamples::put_back(std::vector<LongRunSample> batch)
{
    std::lock_guard lock(mutex_);
    samples_.insert(samples_.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    trim();
}

std::size_t PendingSamples::size() const
{
    std::lock_guard lock(mutex_);
    return samples_.size();
}

std::uint64_t PendingSamples::dropped() const
{
    std::lock_guard lock(mutex_);
    return dropped_;
}

void PendingSamples::trim()
{
    while (samples_.size() > capacity_) {
        samples_.pop_front();
        ++dropped_;
    }
}

std::optional<std::int64_t> current_longrun_session(state::EngineState& state)
{
    return state.longrun.with([](const std::shared_ptr<RunningTest>& test) -> std::optional<std::int64_t> {
        if (!test || test->finished.load()) {
            return std::nullopt;
        }
        return test->session_id;
    });
}

} // namespace vessa::longrun
