#include "platform/thread_supply.h"

#include <pthread.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace laby {

namespace {

// The environment variables OpenMP takes its threads' stack size from, the first one set to
// a valid value winning.
constexpr const char* STACK_SIZE_VARIABLES[] = {"OMP_STACKSIZE", "GOMP_STACKSIZE"};

// How long the system is given to stop counting threads that have ended.
constexpr auto THREADS_GONE_WAIT = std::chrono::milliseconds(100);

// The attributes OpenMP starts its threads with: the system's default ones, with the stack
// size of its environment variables when one is set. Where the system allows it, the trial
// threads are also kept on the processor of the thread that starts them: they only wait and
// end, and waking them each on a processor of its own took several times as long.
class ThreadAttributes {
 public:
  ThreadAttributes() {
    ready_ = pthread_attr_init(&attributes_) == 0;
    if (!ready_) return;
#ifdef __linux__
    const int processor = sched_getcpu();
    if (processor >= 0) {
      cpu_set_t processors;
      CPU_ZERO(&processors);
      CPU_SET(processor, &processors);
      pthread_attr_setaffinity_np(&attributes_, sizeof processors, &processors);
    }
#endif
    for (const char* name : STACK_SIZE_VARIABLES) {
      const char* value = std::getenv(name);
      if (value == nullptr) continue;
      const std::optional<size_t> size = parseStackSize(value);
      if (!size) continue;
      // A size the system refuses leaves the runtime, and so this, on the default one.
      pthread_attr_setstacksize(&attributes_, *size);
      break;
    }
  }
  ~ThreadAttributes() {
    if (ready_) pthread_attr_destroy(&attributes_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;

  const pthread_attr_t* get() const { return ready_ ? &attributes_ : nullptr; }

 private:
  pthread_attr_t attributes_{};
  bool ready_ = false;
};

// Where the trial threads wait until every one of them has been counted.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
};

void* waitAtGate(void* argument) {
  Gate& gate = *static_cast<Gate*>(argument);
  std::unique_lock lock(gate.mutex);
  gate.opened.wait(lock, [&gate] { return gate.open; });
  return nullptr;
}

// The number of threads the system counts in this process, where it says.
std::optional<long> threadsCounted() {
#ifdef __linux__
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return std::nullopt;
  std::optional<long> count;
  char line[256];
  constexpr std::string_view KEY = "Threads:";
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, KEY.data(), KEY.size()) == 0) {
      count = std::strtol(line + KEY.size(), nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return count;
#else
  return std::nullopt;
#endif
}

// A joined thread has finished running, but the system may still count it against the limit
// on processes for a moment: returns once it counts no more than `count` threads again, or
// when it does not say.
void waitUntilCounted(std::optional<long> count) {
  if (!count) return;
  const auto deadline = std::chrono::steady_clock::now() + THREADS_GONE_WAIT;
  for (;;) {
    const std::optional<long> now = threadsCounted();
    if (!now || *now <= *count || std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::yield();
  }
}

}  // namespace

int startableThreads(int wanted) {
  if (wanted <= 1) return 1;
  const auto others = static_cast<size_t>(wanted - 1);
  const std::unique_ptr<pthread_t[]> started(new (std::nothrow) pthread_t[others]);
  if (!started) return 1;
  const ThreadAttributes attributes;
  const std::optional<long> before = threadsCounted();
  Gate gate;
  size_t count = 0;
  while (count < others &&
         pthread_create(&started[count], attributes.get(), waitAtGate, &gate) == 0) {
    ++count;
  }
  {
    const std::lock_guard lock(gate.mutex);
    gate.open = true;
  }
  gate.opened.notify_all();
  for (size_t i = 0; i < count; ++i) pthread_join(started[i], nullptr);
  waitUntilCounted(before);
  const int had = 1 + static_cast<int>(count);
  return had == wanted ? wanted : std::max(1, had - 1);
}

std::optional<size_t> parseStackSize(std::string_view text) {
  const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  size_t at = 0;
  while (at < text.size() && isBlank(text[at])) ++at;
  const size_t digits = at;
  uint64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const auto digit = static_cast<uint64_t>(text[at] - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (at == digits) return std::nullopt;
  while (at < text.size() && isBlank(text[at])) ++at;
  int shift = 10;
  if (at < text.size()) {
    switch (std::tolower(static_cast<unsigned char>(text[at]))) {
      case 'b':
        shift = 0;
        break;
      case 'k':
        shift = 10;
        break;
      case 'm':
        shift = 20;
        break;
      case 'g':
        shift = 30;
        break;
      default:
        return std::nullopt;
    }
    ++at;
    while (at < text.size() && isBlank(text[at])) ++at;
    if (at != text.size()) return std::nullopt;
  }
  if (value > (uint64_t{std::numeric_limits<size_t>::max()} >> shift)) return std::nullopt;
  return static_cast<size_t>(value << shift);
}

}  // namespace laby
