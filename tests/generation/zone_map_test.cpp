#include "generation/zone_map.h"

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
  for (int32_t zone = 1; zone < ZONES; ++zone) zoneMap.link(zone, zone - 1);
  EXPECT_EQ(findZoneRoot(0, zoneMap), ZONES - 1);
  EXPECT_EQ(zoneMap[0], ZONES - 1);
  EXPECT_EQ(zoneMap[ZONES / 2], ZONES - 1);
}

// Joining one new zone after another to a growing set: linked the fixed way, the set's root
// would go under each newcomer and the first zone's chain would grow by one link each time.
// By rank, the newcomers go under the set's root, and the tree stays one link deep.
TEST(ZoneMapTest, JoinsKeepTheShallowerTreeBelow) {
  constexpr int32_t ZONES = 1000;
  ZoneMap zoneMap;
  createZones(zoneMap, ZONES);
  zoneMap.join(0, 1);  // equal ranks: the second under the first
  EXPECT_EQ(zoneMap[1], 0);
  for (int32_t zone = 2; zone < ZONES; ++zone) zoneMap.join(zone, 0);
  for (int32_t zone = 1; zone < ZONES; ++zone) ASSERT_EQ(zoneMap[zone], 0) << zone;
  EXPECT_EQ(zoneMap[0], 0);
  // Two trees of equal rank: the second goes under the first, whose rank grows, so that a
  // tree of lower rank then goes under it even when it comes first.
  ZoneMap pairs;
  createZones(pairs, 6);
  pairs.join(0, 1);
  pairs.join(2, 3);
  pairs.join(2, 0);
  EXPECT_EQ(pairs[0], 2);
  pairs.join(4, 5);
  pairs.join(4, 2);
  EXPECT_EQ(pairs[4], 2);
  EXPECT_EQ(findZoneRoot(5, pairs), 2);
}

}  // namespace
}  // namespace laby
