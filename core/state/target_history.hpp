// TargetHistory: one monitored target's samples, oldest first, at most a day of one-second ticks.
// A ring buffer, so that a push at the limit drops the oldest sample without moving the others;
// its storage starts at 4,096 samples and doubles when full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vessa::state {

struct Sample {
    std::uint64_t timestamp_ms = 0;         // milliseconds since the Unix epoch
    std::optional<double> latency_ms;       // absent when the probe got no answer
    // Nothing of the target answered at all (for the internet: no address, no fallback). Runs of
    // such ticks are outages, told apart from scattered loss.
    bool silent = false;
    friend bool operator==(const Sample&, const Sample&) = default;
};

class TargetHistory {
public:
    static constexpr std::size_t kInitialRoom = 4'096;
    static constexpr std::uint64_t kMaxLen = 86'400;

    TargetHistory();

    // Appends at the newest end; at `max_len` samples the oldest is dropped first.
    void push(Sample sample);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::uint64_t max_len() const { return max_len_; }
    // Samples the storage holds before it has to grow.
    std::size_t room() const { return storage_.size(); }

    // The i-th sample, counting from the oldest.
    const Sample& operator[](std::size_t i) const { return storage_[(head_ + i) % storage_.size()]; }
    // The same, to amend a recent sample once its meaning is known.
    Sample& operator[](std::size_t i) { return storage_[(head_ + i) % storage_.size()]; }

    // Calls `visit` for each sample, oldest first.
    template <class Visit>
    void for_each(Visit&& visit) const
    {
        for (std::size_t i = 0; i < count_; ++i) {
            visit((*this)[i]);
        }
    }

    std::vector<Sample> samples() const;

private:
    void grow();

    std::vector<Sample> storage_;
    std::size_t head_ = 0;   // index of the oldest sample
    std::size_t count_ = 0;
    std::uint64_t max_len_ = kMaxLen;
};

// An empty history with room for 4,096 samples and max_len 86,400.
TargetHistory new_target_history();

} // namespace vessa::state
