#pragma once

#include <cstddef>
#include <cstdint>

#include "generation/coordinate_draw.h"
#include "generation/lane_draw.h"
#include "generation/position_set.h"
#include "generation/set_summary.h"
#include "maze/maze.h"

namespace laby {

// A chunk of up to N attempts drawn: attempt i at (xs[i], ys[i]), position positions[i].
template <size_t N>
struct DrawnChunk {
  int32_t xs[N];
  int32_t ys[N];
  int32_t positions[N];
};

// A chunk drawn as candidates (ChunkDraw::drawCandidates): also the indices of the attempts
// whose settled bits are to be tested, in order.
template <size_t N>
struct CandidateChunk : DrawnChunk<N> {
  static_assert(N <= UINT16_MAX + 1);
  uint16_t candidates[N];
  size_t candidateCount;
};

// The draws of one maze's attempts, a stretch at a time: attempt after attempt, x then y, each
// coordinate from CoordinateDraw, in LaneDraw's vector lanes where neither interior is wide.
// It holds no generator state: each call starts from the state it is given and answers the
// state after the attempts it drew, so that any thread can draw any stretch of the sequence.
class ChunkDraw {
 public:
  ChunkDraw(int32_t width, int32_t height)
      : drawX_(width - 2),
        drawY_(height - 2),
        lanes_(width - 2, height - 2, width),
        width_(width),
        narrow_(!drawX_.wide() && !drawY_.wide()) {}

  ChunkDraw(const ChunkDraw&) = delete;
  ChunkDraw& operator=(const ChunkDraw&) = delete;

  // The generator's values one attempt takes: one per coordinate, two for a wide interior.
  uint64_t valuesPerAttempt() const {
    return (drawX_.wide() ? 2U : 1U) + (drawY_.wide() ? 2U : 1U);
  }

  // Draws up to `most` attempts from `state` into xs, ys and positions (y × width + x),
  // attempt i at index i, leaving `state` after the last of them; answers how many it drew.
  // In lanes it draws whole rounds of LaneDraw::LANES, so it may draw fewer than `most` (one
  // at least when `most` is not 0); a multiple of LANES is always drawn whole.
  size_t draw(uint32_t& state, size_t most, int32_t* xs, int32_t* ys, int32_t* positions) const {
    if (narrow_ && most >= LaneDraw::LANES) {
      const int rounds = static_cast<int>(most / LaneDraw::LANES);
      state = lanes_.draw(state, xs, ys, positions, rounds);
      return static_cast<size_t>(rounds) * LaneDraw::LANES;
    }
    for (size_t i = 0; i < most; ++i) {
      // Two statements: x is drawn before y.
      xs[i] = drawX_.next(state);
      ys[i] = drawY_.next(state);
      positions[i] = ys[i] * width_ + xs[i];
    }
    return most;
  }

  // Draws up to `most` attempts, and N at most, into `chunk` in the same way, and asks for
  // their bits in `settled`, so that they have come in by the time the chunk is tested.
  template <size_t N>
  size_t drawAsking(uint32_t& state, uint64_t most, DrawnChunk<N>& chunk,
                    const PositionSet& settled) const {
    const size_t drawn =
        draw(state, static_cast<size_t>(most < N ? most : N), chunk.xs, chunk.ys, chunk.positions);
    for (size_t i = 0; i < drawn; ++i) settled.prefetch(static_cast<size_t>(chunk.positions[i]));
    return drawn;
  }

  // Draws as drawAsking does, but notes in the chunk's candidates the attempts that may be at
  // unsettled positions, and asks for none of their bits: the caller asks for them one at a
  // time among its other work (askCandidate). Asked for all at once, a chunk's lines are more
  // than a core waits for together, and the thread stalls on the asks beyond those. Every
  // attempt is a candidate but those at passages, which generation settles before its first
  // draw, and, given a summary of the settled set, those at positions it shows in the set.
  template <size_t N>
  size_t drawCandidates(uint32_t& state, uint64_t most, CandidateChunk<N>& chunk,
                        const SetSummary* summary) const {
    const size_t drawn =
        draw(state, static_cast<size_t>(most < N ? most : N), chunk.xs, chunk.ys, chunk.positions);
    // Noted without a branch: whether an attempt is a candidate is as good as random.
    size_t count = 0;
    if (summary == nullptr) {
      for (size_t i = 0; i < drawn; ++i) {
        chunk.candidates[count] = static_cast<uint16_t>(i);
        count += isLatticePassage(chunk.xs[i], chunk.ys[i]) ? 0 : 1;
      }
    } else {
      for (size_t i = 0; i < drawn; ++i) {
        chunk.candidates[count] = static_cast<uint16_t>(i);
        const bool marked = summary->mayMiss(static_cast<size_t>(chunk.positions[i]));
        count += marked && !isLatticePassage(chunk.xs[i], chunk.ys[i]) ? 1 : 0;
      }
    }
    chunk.candidateCount = count;
    return drawn;
  }

  // Asks for the bit in `settled` of candidate k of `chunk`, so that it has come in by the time
  // the candidate is tested.
  template <size_t N>
  static void askCandidate(const CandidateChunk<N>& chunk, size_t k, const PositionSet& settled) {
    settled.prefetch(static_cast<size_t>(chunk.positions[chunk.candidates[k]]));
  }

 private:
  const CoordinateDraw drawX_;
  const CoordinateDraw drawY_;
  const LaneDraw lanes_;
  const int32_t width_;
  const bool narrow_;
};

}  // namespace laby
