#include "generation/team_barrier.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace laby {
namespace {

// Every thread writes its own slot before a meeting, and after it reads every slot and the
// completion's count. In some rounds one thread comes late, long enough for the others to go
// to sleep, and they must still be woken.
TEST(TeamBarrierTest, EveryThreadSeesTheMeetingsWritesAndTheCompletions) {
  constexpr uint32_t TEAM = 4;
  constexpr uint32_t ROUNDS = 2000;
  uint32_t completions = 0;
  std::vector<uint32_t> slots(TEAM, 0);
  // Each round of the loop below meets twice, and the slots hold the round's number at both.
  const auto completion = [&] {
    for (const uint32_t slot : slots) EXPECT_EQ(slot, completions / 2 + 1);
    ++completions;
  };
  TeamBarrier<decltype(completion)> barrier(TEAM, completion);
  std::vector<uint32_t> mismatches(TEAM, 0);
  std::vector<std::thread> team;
  for (uint32_t thread = 0; thread < TEAM; ++thread) {
    team.emplace_back([&, thread] {
      for (uint32_t round = 1; round <= ROUNDS; ++round) {
        if (thread == round % TEAM && round % 100 == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        slots[thread] = round;
        barrier.arriveAndWait();
        for (const uint32_t slot : slots) mismatches[thread] += slot == round ? 0 : 1;
        mismatches[thread] += completions == 2 * round - 1 ? 0 : 1;
        // No thread writes its slot for the next meeting before every thread has read this one.
        barrier.arriveAndWait();
      }
    });
  }
  for (std::thread& thread : team) thread.join();
  EXPECT_EQ(completions, 2 * ROUNDS);
  for (const uint32_t count : mismatches) EXPECT_EQ(count, 0U);
}

}  // namespace
}  // namespace laby
