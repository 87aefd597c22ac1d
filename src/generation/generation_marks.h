#pragma once

#include "generation/pillar_sides.h"
#include "generation/position_set.h"

namespace laby {

// What one generation records about positions, besides the zones, to skip work: the settled
// positions, where an attempt can no longer change anything, and how many sides of each
// pillar are open.
struct GenerationMarks {
  PositionSet settled;
  PillarSides pillarSides;
};

}  // namespace laby
