/*
 * Walks the zone numbers from 0 upward, registering one zone for each passage.
 */
#include "generation/zone_grid.h"

#include "generation/zone_map.h"

namespace laby {

void numberZones(const ZoneGrid& zoneGrid, ZoneMap& zoneMap) {
  const int32_t zones = zoneGrid.passages();
  for (int32_t zone = 0; zone < zones; ++zone) zoneMap.create(zone);
}

}  // namespace laby
