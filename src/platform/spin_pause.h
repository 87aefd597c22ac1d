#pragma once

namespace laby {

// Tells the processor that the thread is spinning on a value another thread will change, so
// that it eases off the core and the memory system meanwhile. Only a hint: it changes nothing
// and returns at once.
inline void spinPause() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __builtin_ia32_pause();
#elif defined(__GNUC__) && defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace laby
