/*
 * Checks a forest of zones where each entry holds a parent and a root holds itself. Linking puts
 * the second zone under the first; findZoneRoot climbs to the root and points the zones it passed
 * straight at it, which the tests then read back by index.
 */
#include "maze/zone_map.h"

#include <gtest/gtest.h>

namespace laby {
namespace {

void createZones(ZoneMap& zoneMap, int32_t count) {
  ASSERT_TRUE(zoneMap.reserve(count));
  for (int32_t zone = 0; zone < count; ++zone) zoneMap.create(zone);
}

TEST(ZoneMapTest, NewZonesAreTheirOwnRoots) {
  ZoneMap zoneMap;
  createZones(zoneMap, 1);
  EXPECT_EQ(zoneMap.size(), 1u);
  EXPECT_EQ(findZoneRoot(0, zoneMap), 0);
  EXPECT_EQ(zoneMap[0], 0);
}

TEST(ZoneMapTest, LookupCompressesTheWholeChain) {
  ZoneMap zoneMap;
  createZones(zoneMap, 6);
  // Builds 5 -> 3 -> 1 -> 0, each zone still a root when it is linked under another.
  zoneMap.link(0, 1);
  zoneMap.link(1, 3);
  zoneMap.link(3, 5);
  EXPECT_EQ(findZoneRoot(5, zoneMap), 0);
  EXPECT_EQ(zoneMap[5], 0);
  EXPECT_EQ(zoneMap[3], 0);
  EXPECT_EQ(zoneMap[1], 0);
  EXPECT_EQ(zoneMap[0], 0);
  // Zones off the chain keep their parents.
  EXPECT_EQ(zoneMap[2], 2);
  EXPECT_EQ(zoneMap[4], 4);
  EXPECT_EQ(zoneMap.size(), 6u);
}

TEST(ZoneMapTest, LinkMovesTheWholeSet) {
  ZoneMap zoneMap;
  createZones(zoneMap, 4);
  zoneMap.link(1, 2);
  EXPECT_EQ(findZoneRoot(2, zoneMap), 1);
  EXPECT_EQ(zoneMap[2], 1);  // parent already a root: nothing to change
  // Only root 1 changes parent; zone 2 follows through it, 2 -> 1 -> 3.
  zoneMap.link(3, 1);
  EXPECT_EQ(findZoneRoot(2, zoneMap), 3);
  EXPECT_EQ(findZoneRoot(1, zoneMap), 3);
  EXPECT_EQ(findZoneRoot(0, zoneMap), 0);
  EXPECT_EQ(zoneMap.size(), 4u);
}

TEST(ZoneMapTest, LongChainsNeedNoRecursion) {
  constexpr int32_t ZONES = 1'000'000;
  ZoneMap zoneMap;
  createZones(zoneMap, ZONES);
  // Leaves zone 0 at 999999 links from the root, deep enough for a call per link to risk
  // exhausting the stack.
  for (int32_t zone = 1; zone < ZONES; ++zone) zoneMap.link(zone, zone - 1);
  EXPECT_EQ(findZoneRoot(0, zoneMap), ZONES - 1);
  EXPECT_EQ(zoneMap[0], ZONES - 1);
  EXPECT_EQ(zoneMap[ZONES / 2], ZONES - 1);
}

}  // namespace
}  // namespace laby
