#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "generation/position_set.h"
#include "maze/maze.h"

namespace laby {

// Settling, row by row, the positions that can never open: every wall whose two passages are in
// one zone and every pillar whose four corners are. Zones only merge, so a wall found so is
// closed for good, and so is a pillar: its sides' passages are all in one zone, and no wall
// beside it can open. Both ways of generating sweep by this rule: near the end most attempts
// fall on such positions, and far fewer of them are taken in once they are settled.

// A sweep comes each time the zones left fall by this ratio, from 1 / SWEEP_RATIO of the
// passages on.
constexpr int64_t SWEEP_RATIO = 8;

// The zones left at which the next sweep comes, after one (or the start) at `zones` zones left.
constexpr int64_t nextSweepAt(int64_t zones) { return zones / SWEEP_RATIO; }

// Room for the roots of two rows of passages, which sweepJoined keeps as it goes.
inline size_t sweepRootRoom(const Maze& maze) { return 2 * static_cast<size_t>(maze.width / 2); }

// Settles, in interior rows first … end − 1 of `maze`, every position the rule above settles.
// The zones are numbered by `grid` (number(x, y)); `rootOf(zone)` answers the root of a zone's
// set, looked up once for each passage the rows need, so no link may be made meanwhile;
// `wordOf(w)` reads word w of the settled set and `settleWord(w, positions)` inserts the
// positions whose bits are set, a word of the set at a time. `roots` holds sweepRootRoom()
// entries.
template <typename Grid, typename RootOf, typename WordOf, typename SettleWord>
void sweepJoined(const Maze& maze, const Grid& grid, int32_t first, int32_t end, int32_t* roots,
                 RootOf&& rootOf, WordOf&& wordOf, SettleWord&& settleWord) {
  // The roots of the passages of two passage rows, each looked up when first needed (UNKNOWN
  // until then). The rows are swept downwards, so of the two rows kept the upper one is given
  // up for the next.
  constexpr int32_t UNKNOWN = -1;
  const size_t columns = sweepRootRoom(maze) / 2;
  int32_t* rows[2] = {roots, roots + columns};
  int32_t rowOf[2] = {-1, -1};
  auto rowRoots = [&](int32_t y) {
    if (rowOf[0] == y) return rows[0];
    if (rowOf[1] == y) return rows[1];
    const int32_t slot = rowOf[0] < rowOf[1] ? 0 : 1;
    rowOf[slot] = y;
    std::fill(rows[slot], rows[slot] + columns, UNKNOWN);
    return rows[slot];
  };
  auto rootAt = [&](int32_t* row, int32_t x, int32_t y) {
    int32_t& root = row[x >> 1];
    if (root == UNKNOWN) root = rootOf(grid.number(x, y));
    return root;
  };
  constexpr size_t WORD = PositionSet::WORD_POSITIONS;
  for (int32_t y = first; y < end; ++y) {
    // Passages are settled from the start, so what is left unsettled in a row of passages is
    // row walls, and in the rows between, column walls and pillars.
    const bool passageRow = (y & 1) != 0;
    int32_t* const above = rowRoots(passageRow ? y : y - 1);
    int32_t* const below = passageRow ? above : rowRoots(y + 1);
    const auto rowStart = static_cast<size_t>(maze.index(0, y));
    const size_t from = rowStart + 1;
    const size_t to = rowStart + static_cast<size_t>(maze.width) - 1;
    for (size_t word = from / WORD; word * WORD < to; ++word) {
      uint64_t unsettled = ~wordOf(word);
      if (word * WORD < from) unsettled &= ~uint64_t{0} << (from - word * WORD);
      if ((word + 1) * WORD > to) unsettled &= ~uint64_t{0} >> ((word + 1) * WORD - to);
      uint64_t joinedPositions = 0;
      for (; unsettled != 0; unsettled &= unsettled - 1) {
        const auto bit = static_cast<size_t>(std::countr_zero(unsettled));
        const auto x = static_cast<int32_t>(word * WORD + bit - rowStart);
        bool joined = false;
        if (passageRow) {
          joined = rootAt(above, x - 1, y) == rootAt(above, x + 1, y);
        } else if ((x & 1) != 0) {
          joined = rootAt(above, x, y - 1) == rootAt(below, x, y + 1);
        } else {
          const int32_t root = rootAt(above, x - 1, y - 1);
          joined = rootAt(above, x + 1, y - 1) == root && rootAt(below, x - 1, y + 1) == root &&
                   rootAt(below, x + 1, y + 1) == root;
        }
        joinedPositions |= uint64_t{joined} << bit;
      }
      if (joinedPositions != 0) settleWord(word, joinedPositions);
    }
  }
}

}  // namespace laby
