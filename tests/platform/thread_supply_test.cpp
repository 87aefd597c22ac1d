#include "platform/thread_supply.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "support/child_exit.h"

namespace laby {
namespace {

TEST(ThreadSupplyTest, ReadsStackSizesAsOpenMpDoes) {
  const struct {
    std::string_view text;
    std::optional<size_t> size;
  } cases[] = {
      {"512", size_t{512} << 10},
      {"  2 M ", size_t{2} << 20},
      {"64k", size_t{64} << 10},
      {"1g", size_t{1} << 30},
      {"4096B", 4096},
      {"3 b", 3},
      {"0", 0},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"M", std::nullopt},
      {"12 x", std::nullopt},
      {"1 M M", std::nullopt},
      {"1T", std::nullopt},
      {"-4", std::nullopt},
      {"0x10", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"17179869184G", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseStackSize(c.text), c.size) << '"' << c.text << '"';
}

TEST(ThreadSupplyTest, GivesWhatIsAskedWhereTheSystemRefusesNothing) {
  for (const auto& [wanted, had] : {std::pair{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {8, 8}}) {
    EXPECT_EQ(startableThreads(wanted), had) << wanted;
  }
}

// The size of this process's address space, in bytes.
size_t addressSpace() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  size_t kibibytes = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmSize:", 7) == 0) kibibytes = std::strtoull(line + 7, nullptr, 10);
  }
  std::fclose(status);
  return kibibytes << 10;
}

TEST(ThreadSupplyTest, GivesOneFewerThanTheSystemLetStart) {
  // In a child whose address space leaves room for two more stacks of the size OpenMP is told
  // to give its threads, and a little more: the system lets two threads start, so three run
  // at once, and the answer leaves one out.
  constexpr size_t STACK = size_t{16} << 20;
  const int status = testing::exitStatusInChild([] {
    setenv("OMP_STACKSIZE", "16M", 1);
    const size_t used = addressSpace();
    const rlimit limit{used + STACK * 5 / 2, used + STACK * 5 / 2};
    if (used == 0 || setrlimit(RLIMIT_AS, &limit) != 0) return 100;
    return startableThreads(8);
  });
  EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace laby
