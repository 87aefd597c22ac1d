#include <cstdio>

#include "app/run.h"
#include "platform/console.h"
#include "platform/pause.h"
#include "platform/random.h"

namespace {

// Progress lines come by the million on large mazes; the console decides when to flush.
constexpr size_t OUTPUT_BUFFER_BYTES = 1 << 16;

}  // namespace

int main() {
  const uint32_t seed = laby::clockSeed();
  laby::ignoreBrokenPipes();
  std::setvbuf(stdout, nullptr, _IOFBF, OUTPUT_BUFFER_BYTES);
  laby::Console console(stdout, laby::isTerminal(stdout));
  const int32_t status =
      laby::runLaby(stdin, console, stderr, seed, [&console] { laby::pauseForKey(console); });
  return status;
}
