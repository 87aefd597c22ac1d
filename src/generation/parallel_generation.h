#pragma once

#include <cstdint>

namespace laby {

class Console;
class Maze;

// Generation on several threads, giving exactly the maze of the attempts taken one after
// another in draw order.
//
// The contract of its loop. Attempt t (its time: its number in draw order) at position p
// decides by the state that attempts 0 … t − 1 left: a row or column wall opens when its two
// passages are in different zones; a pillar opens when exactly two opposite sides of it are
// open and in different zones. The loop keeps a window of the oldest attempts not yet decided,
// each numbered in time order, in buckets by position (stretches of rows), and evaluates it in
// rounds, on every thread at once, each thread taking the same buckets round after round while
// none is held up, so that its lines stay in its own core's caches:
// 1. Reserve. Each attempt finds the roots of the zones it depends on; one whose zones are
//    already one (a wall, or a pillar on its open pair) is decided for good and settles its
//    position. The others ask for each root, and the earliest attempt asking holds it.
// 2. Commit. An attempt holding either root of its pair links that root under the other (one
//    holding both may link either way) and opens its position. This is exactly what time order
//    does: no earlier undecided attempt touches the held root's set, so nothing decided before the
//    attempt's time can have joined the two sets, and nothing after it can have split them. The
//    earliest attempt of the window always holds its roots, so every round decides at least one
//    attempt. The others stay for the next round.
// 3. Refill. Each bucket's undecided attempts are carried over, and the next attempts drawn come
//    in, each piece of the draws sorting the attempts it kept by bucket.
//    The draws do not depend on the maze: each thread draws its own stretch of the sequence by
//    jumping its copy of the generator ahead, and passes over settled positions, whose
//    attempts change nothing whenever they come (a view of the settled set that lags only
//    lets such attempts through). Once few draws are kept, the commit phase also refreshes a
//    summary of the settled set (SetSummary), and once it marks few of the set's words the
//    draws go through it, reading the set only for the positions it marks. The attempts drawn
//    are copied into each bucket by the thread that reserves it in the next round's first
//    phase. Attempts come in only while the window spans fewer numbers than a reservation
//    tells apart.
//    Each time the zones left fall eightfold, from an eighth of the passages on, the same phase
//    also sweeps the grid, row by row, settling every wall whose two passages and every pillar
//    whose four corners are in one zone. They were joined before the time of every undecided
//    attempt at such a position (each holds its roots against later attempts), so no attempt
//    at it, undecided or to come, can open anything. Near the end, when most attempts fall on
//    such positions, far fewer of them come into the window.
// A pillar's decision also depends on which of its sides are open at its time. A side is known
// open once its wall has opened, and known closed once its wall is settled, or when no attempt
// at it was ever drawn unsettled: the draws claim such walls before their attempts come into
// the window. A claimed side is closed at the pillar's time when the pillar holds one of that
// wall's two roots: an earlier attempt at that wall, undecided in the window, would hold both.
// Until every side is known the pillar waits, holding its four corners' roots, so that nothing
// later can open one of its sides before it is decided. A pillar with no opposite pair open or
// claimed changes nothing.
//
// The progress lines depend only on the count of walls opened, so each round hands those of its
// openings to a thread of their own (ProgressWriter), which writes them, N, N − 1, …, 2 in
// order, while the team goes on. Attempts are taken only up to a whole cycle
// of the draws past the last opening (attemptsWithinCycle): when the window runs dry there,
// generation has stalled, exactly where the attempts one after another would have. Attempts drawn
// past the last opening change nothing; the time of the last opening tells where the attempts one
// after another leave the generator.
//
// The engine writes the maze's cells and draws from copies of the program's generator, which
// it leaves as it found it. Its threads come from OpenMP; it returns only when all of them are
// done.
struct ParallelOutcome {
  int32_t result;
  int32_t zoneCount;
  bool stalled;
  // The time of the last attempt that opened a wall; 0 when none did, the start counting as an
  // opening.
  uint64_t lastOpening;
};

// Generates `maze`, whose size checkLattice accepted with more than one passage, on `threads`
// threads (at least 2), with the draws coming round after `cycle` attempts, writing the
// progress lines to `console`. The team lays the lattice first, a page per thread at a time
// among the pages of the engine's own fresh blocks: laid alone beforehand, the few pages of a
// small grid's cells would each keep one thread waiting for the system to back them while the
// others had nothing to do. The result is RESULT_OK, RESULT_NO_MEMORY when the working storage
// cannot be had, or RESULT_TOO_LARGE when the draws came round without a wall opened; zoneCount and
// stalled as Generation tells them.
ParallelOutcome generateInParallel(Maze& maze, uint64_t cycle, int threads, Console& console);

}  // namespace laby
