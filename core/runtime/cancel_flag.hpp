// CancelFlag: the stop request shared by a running tool run or stream and whoever may stop it.
// Copies share one flag; the run polls it between steps (a blocking probe loop can, too).
#pragma once

#include <atomic>
#include <memory>

namespace vessa {

class CancelFlag {
public:
    CancelFlag() : state_(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() const noexcept { state_->store(true, std::memory_order_release); }
    bool is_cancelled() const noexcept { return state_->load(std::memory_order_acquire); }

    // True for copies of the same flag.
    friend bool operator==(const CancelFlag& a, const CancelFlag& b) { return a.state_ == b.state_; }

private:
    std::shared_ptr<std::atomic<bool>> state_;
};

} // namespace vessa
