#pragma once

namespace laby {

// Asks the processor to bring the cache line holding `address` into its caches ahead of a
// read, without waiting for it. Only a hint: it changes no value.
//
// On x86 it is written as the instruction itself: GCC 12 silently drops __builtin_prefetch
// (and _mm_prefetch) when the address is computed from values read through references, which
// is how generation finds the entries it wants ahead.
inline void prefetchForRead(const void* address) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
  __builtin_prefetch(address);
#endif
}

// The same ahead of a write, or of a read soon followed by a write: the line comes owned, so
// that the write, an atomic one above all, need not wait for it. The x86 instruction is a
// no-op on processors without it.
inline void prefetchForWrite(const void* address) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(address)));
#else
  __builtin_prefetch(address, 1);
#endif
}

}  // namespace laby
