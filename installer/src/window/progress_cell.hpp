#pragma once
// The fraction of an installation done, shared between the install worker (its only writer) and
// the window (its only reader) without a lock. Held through std::shared_ptr by exactly those two.

#include <atomic>
#include <memory>

namespace kavrel {

class ProgressCell {
  public:
    // Worker thread: one 32-bit store. Ordering comes from the repaint request that follows it.
    void store(float fraction) { fraction_.store(fraction, std::memory_order_relaxed); }
    // Window thread: one 32-bit load.
    float load() const { return fraction_.load(std::memory_order_relaxed); }

  private:
    static_assert(std::atomic<float>::is_always_lock_free);
    std::atomic<float> fraction_{0.0f};
};

}  // namespace kavrel
