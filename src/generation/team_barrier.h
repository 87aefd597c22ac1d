#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/spin_pause.h"

namespace laby {

// Where the threads of a team of fixed size meet, again and again: each call of arriveAndWait()
// returns once every thread of the team has made its call of the same meeting, and the last to
// arrive first runs `completion`, whose writes, like everything the team wrote before the
// meeting, every thread sees once its call returns.
//
// A waiting thread spins for up to SPIN_TIME and then sleeps until it is woken. Generation's
// rounds meet three times each, and its threads mostly arrive within microseconds of one
// another, far sooner than a sleeping team can be woken; after SPIN_TIME a thread stops
// taking a core that a thread held up, of the team or of another program, may need.
template <typename Completion>
class TeamBarrier {
 public:
  TeamBarrier(uint32_t team, Completion completion) : team_(team), completion_(completion) {}

  TeamBarrier(const TeamBarrier&) = delete;
  TeamBarrier& operator=(const TeamBarrier&) = delete;

  void arriveAndWait() {
    // Read before arriving: the meeting cannot end before this thread has arrived.
    const uint32_t meeting = meeting_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == team_) {
      arrived_.store(0, std::memory_order_relaxed);
      completion_();
      meeting_.store(meeting + 1, std::memory_order_release);
      meeting_.notify_all();
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + SPIN_TIME;
    for (uint32_t spins = 1; meeting_.load(std::memory_order_acquire) == meeting; ++spins) {
      if (spins % CLOCK_SPINS == 0 && std::chrono::steady_clock::now() >= deadline) {
        // Returns only once the meeting has changed, spurious wake-ups included.
        meeting_.wait(meeting, std::memory_order_acquire);
        return;
      }
      spinPause();
    }
  }

 private:
  static constexpr std::chrono::microseconds SPIN_TIME{50};
  // Pauses between two readings of the clock.
  static constexpr uint32_t CLOCK_SPINS = 64;

  const uint32_t team_;
  Completion completion_;
  // On lines of their own: the count is written by every thread arriving, the meeting read by
  // every thread waiting.
  alignas(64) std::atomic<uint32_t> arrived_{0};
  alignas(64) std::atomic<uint32_t> meeting_{0};
};

}  // namespace laby
