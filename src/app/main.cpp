#include <cstdio>

#include "app/run.h"
#include "platform/console.h"
#include "platform/pause.h"
#include "platform/random.h"

int main() {
  const uint32_t seed = laby::clockSeed();
  laby::ignoreBrokenPipes();
  // The console gathers the output in a buffer of its own and decides when it goes out.
  laby::Console console(stdout, laby::isTerminal(stdout));
  const int32_t status =
      laby::runLaby(stdin, console, stderr, seed, [&console] { laby::pauseForKey(console); });
  return status;
}
