#pragma once

// How many threads a parallel part of the run can really have. The OpenMP runtime ends the
// whole program when the system refuses one of a team's threads (a limit on the user's
// processes, on the address space, a container's task limit), so every team is asked for no
// more threads than were found startable just before it.

#include <cstddef>
#include <optional>
#include <string_view>

namespace laby {

// The number of threads, this one included and at most `wanted` (at least 1), that a team
// started right after this call can have.
//
// Tries it: starts up to `wanted` - 1 threads, each with the stack OpenMP gives its own
// threads, keeps every one alive until the last has started or the system has refused one,
// then ends them and waits until the system no longer counts them. Threads that already
// exist, OpenMP's idle ones among them, stay counted, so a team of the answer's size never
// needs more than the system just gave. When the system refused one, the answer is one fewer
// than it gave, to leave room for what the run starts or obtains while the team works.
int startableThreads(int wanted);

// The stack size an OMP_STACKSIZE or GOMP_STACKSIZE value gives OpenMP's threads: a decimal
// number with blanks around it and an optional unit, B, K, M or G in either case, K when
// none is given. Nothing when the value is not one the runtime takes.
std::optional<size_t> parseStackSize(std::string_view text);

}  // namespace laby
