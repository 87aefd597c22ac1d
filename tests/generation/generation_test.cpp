#include "generation/generation.h"

#include "generation/coordinate_draw.h"
#include "generation/lane_draw.h"
#include "generation/reach_check.h"
#include "generation/zone_grid.h"
#include "generation/zone_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include "maze/maze.h"
#include "maze/result.h"
#include "support/captured_console.h"
#include "support/maze_text.h"

namespace laby {
namespace {

using testing::CapturedConsole;
using testing::latticeMaze;
using testing::mazeToText;
using Rows = std::vector<std::string>;

std::string progressLines(int32_t from, int32_t to) {
  std::string lines;
  for (int32_t zones = from; zones >= to; --zones) {
    lines += "Zones : " + std::to_string(zones) + "       \r";
  }
  return lines;
}

// A grid generated with `seed`, and what generation wrote to the console.
struct Generated {
  std::unique_ptr<Maze> maze;
  int32_t result;
  std::string output;
  int32_t zoneCount;
  bool stalled;
};

// One way of generating: an evaluation and the threads it is given.
struct Way {
  Evaluation evaluation;
  int threads;

  std::string name() const {
    constexpr const char* NAMES[] = {"one by one", "reservations"};
    return std::string(NAMES[static_cast<int>(evaluation)]) + " on " + std::to_string(threads) +
           " threads";
  }
};

// Every way the tests that compare mazes run: the attempts one after another, and many at a time
// on several thread counts.
std::vector<Way> ways() {
  std::vector<Way> all = {{Evaluation::ONE_BY_ONE, 1},
                          {Evaluation::RESERVATIONS, 2},
                          {Evaluation::RESERVATIONS, 3},
                          {Evaluation::RESERVATIONS, 8}};
  if (generationThreads() > 8) all.push_back({Evaluation::RESERVATIONS, generationThreads()});
  return all;
}

// As `way` says, or as the program does (on every thread, as evaluationFor chooses) when it is
// not given. `cycle`: after how many attempts the draws are taken to come round, 0 for the
// size's own cycle.
Generated generate(int32_t width, int32_t height, uint32_t seed,
                   std::optional<Way> way = std::nullopt, uint64_t cycle = 0) {
  seedRandom(seed);
  CapturedConsole captured;
  auto maze = std::make_unique<Maze>(width, height);
  Generation generation(*maze, cycle != 0 ? cycle : drawCycle(width, height));
  const int32_t result = way ? generation.run(captured.console(), way->threads, way->evaluation)
                             : generation.run(captured.console(), generationThreads());
  return {std::move(maze), result, captured.text(), generation.zoneCount(), generation.stalled()};
}

TEST(GenerationTest, SingleZoneNeedsNoAttempt) {
  const Generated g = generate(3, 3, 5);
  EXPECT_EQ(g.result, RESULT_OK);
  EXPECT_EQ(g.output, "");
  EXPECT_EQ(mazeToText(*g.maze), (Rows{"###", "#.#", "###"}));
  // Not one value was drawn.
  const int32_t next = drawRandom();
  seedRandom(5);
  EXPECT_EQ(next, drawRandom());
}

TEST(GenerationTest, RefusedSizeDoesNothing) {
  const Generated g = generate(4, 5, 1);
  EXPECT_EQ(g.result, RESULT_BAD_SIZE);
  EXPECT_EQ(g.output, "");
}

// The entries a zone grid of the 7 x 5 lattice gives every position.
using LatticeNumbers = int32_t[5][7];

template <typename Grid>
void expectNumbers(const Grid& zoneGrid, const LatticeNumbers& expected) {
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(zoneGrid.at(x, y), expected[y][x]) << x << "," << y;
  }
}

TEST(GenerationTest, NumbersPassagesDownEachColumn) {
  const auto maze = latticeMaze(7, 5);
  const ZoneGrid zoneGrid(*maze);
  ZoneMap zoneMap;
  ASSERT_TRUE(zoneMap.reserve(zoneGrid.passages()));
  numberZones(zoneGrid, zoneMap);
  EXPECT_EQ(zoneMap.size(), 6u);
  for (int32_t zone = 0; zone < 6; ++zone) EXPECT_EQ(zoneMap[zone], zone);
  const LatticeNumbers expected = {
      {-1, -1, -1, -1, -1, -1, -1}, {-1, 0, -1, 2, -1, 4, -1},    {-1, -1, -1, -1, -1, -1, -1},
      {-1, 1, -1, 3, -1, 5, -1},    {-1, -1, -1, -1, -1, -1, -1},
  };
  expectNumbers(zoneGrid, expected);
}

// The numbering the engine uses: along each row, every passage a number of its own from 0 to
// N - 1, and every wall or pillar that opens the number of the passage right of or below it.
TEST(GenerationTest, NumbersPassagesAlongEachRowForTheEngine) {
  const auto maze = latticeMaze(7, 5);
  const RowZoneGrid zoneGrid(*maze);
  EXPECT_EQ(zoneGrid.passages(), 6);
  const LatticeNumbers expected = {
      {-1, -1, -1, -1, -1, -1, -1}, {-1, 0, -1, 1, -1, 2, -1},    {-1, -1, -1, -1, -1, -1, -1},
      {-1, 3, -1, 4, -1, 5, -1},    {-1, -1, -1, -1, -1, -1, -1},
  };
  expectNumbers(zoneGrid, expected);
  // A row wall, a column wall and a pillar, each opened: the passage right of or below it.
  EXPECT_EQ(zoneGrid.number(2, 1), 1);
  EXPECT_EQ(zoneGrid.number(1, 2), 3);
  EXPECT_EQ(zoneGrid.number(2, 2), 4);
}

// The one wall of a two-passage maze: it takes the zone of the second passage, which is
// linked under the first.
TEST(GenerationTest, TwoPassagesJoinThroughTheirWall) {
  struct Case {
    int32_t width;
    int32_t height;
    int32_t wallX;
    int32_t wallY;
  };
  for (const Case c : {Case{5, 3, 2, 1}, Case{3, 5, 1, 2}}) {
    for (uint32_t seed = 0; seed < 20; ++seed) {
      const Generated g = generate(c.width, c.height, seed);
      const Maze& maze = *g.maze;
      EXPECT_EQ(g.result, RESULT_OK);
      EXPECT_EQ(g.zoneCount, 1);
      EXPECT_EQ(g.output, progressLines(2, 2));
      EXPECT_EQ(maze.cells[size_t(maze.index(c.wallX, c.wallY))], CELL_OPEN);
      EXPECT_EQ(ZoneGrid(maze).at(c.wallX, c.wallY), 1);
    }
  }
}

// A size whose draws are checked first: with a cycle far too short to reach every wall it can
// never complete, and is refused before any wall is opened or any progress line written.
TEST(GenerationTest, RefusesAtOnceASizeThatCanNeverComplete) {
  constexpr int32_t WIDTH = 32771;
  constexpr int32_t HEIGHT = 2051;
  ASSERT_TRUE(reachCheckRuns(WIDTH, HEIGHT));
  for (const Way way : {Way{Evaluation::ONE_BY_ONE, 1}, Way{Evaluation::RESERVATIONS, 3}}) {
    const Generated g = generate(WIDTH, HEIGHT, 7, way, 1000);
    EXPECT_EQ(g.result, RESULT_TOO_LARGE);
    EXPECT_FALSE(g.stalled);
    EXPECT_EQ(g.output, "");
  }
}

TEST(GenerationTest, DrawsComeRoundAfterACycleOfTheGenerator) {
  EXPECT_EQ(drawCycle(5, 5), uint64_t{1} << 31);          // two values an attempt
  EXPECT_EQ(drawCycle(32770 + 1, 5), uint64_t{1} << 32);  // three
  EXPECT_EQ(drawCycle(5, 32771), uint64_t{1} << 32);
  EXPECT_EQ(drawCycle(32771, 32771), uint64_t{1} << 30);  // four
  EXPECT_EQ(drawCycle(32769, 32769), uint64_t{1} << 31);  // 32767 interior: one value each
}

TEST(GenerationTest, FiveByFiveIsAlwaysOneOfSixMazes) {
  const std::set<Rows> possible = {
      {"#####", "#...#", "###.#", "#...#", "#####"},  // no (1, 2)
      {"#####", "#...#", "#.###", "#...#", "#####"},  // no (3, 2)
      {"#####", "#.#.#", "#.#.#", "#...#", "#####"},  // no (2, 1)
      {"#####", "#...#", "#.#.#", "#.#.#", "#####"},  // no (2, 3)
      {"#####", "#.#.#", "#...#", "#.#.#", "#####"},  // column walls and the pillar
      {"#####", "#...#", "##.##", "#...#", "#####"},  // row walls and the pillar
  };
  std::set<Rows> seen;
  for (uint32_t seed = 0; seed < 400; ++seed) {
    const Generated g = generate(5, 5, seed);
    ASSERT_EQ(g.result, RESULT_OK);
    EXPECT_EQ(g.output, progressLines(4, 2));
    const Rows rows = mazeToText(*g.maze);
    EXPECT_TRUE(possible.count(rows)) << "seed " << seed;
    seen.insert(rows);
  }
  EXPECT_EQ(seen, possible);
}

TEST(GenerationTest, MatchesTheReferenceMaze) {
  const Generated g = generate(11, 7, 12345);
  EXPECT_EQ(g.result, RESULT_OK);
  EXPECT_EQ(g.output, progressLines(15, 2));
  EXPECT_EQ(mazeToText(*g.maze), testing::REFERENCE_MAZE);
}

// The properties every generated maze has: a closed border, every lattice passage open,
// 2N - 1 open positions forming one tree, no open 2 x 2 square.
void expectPerfectMaze(const Maze& maze) {
  const int32_t w = maze.width;
  const int32_t h = maze.height;
  auto open = [&](int32_t x, int32_t y) {
    return maze.cells[size_t(maze.index(x, y))] == CELL_OPEN;
  };
  const int64_t passages = int64_t((w - 1) / 2) * ((h - 1) / 2);
  int64_t openCount = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      if (border) {
        ASSERT_FALSE(open(x, y)) << x << "," << y;
      }
      if (x % 2 == 1 && y % 2 == 1) {
        ASSERT_TRUE(open(x, y)) << x << "," << y;
      }
      if (open(x, y)) ++openCount;
      if (x + 1 < w && y + 1 < h) {
        ASSERT_FALSE(open(x, y) && open(x + 1, y) && open(x, y + 1) && open(x + 1, y + 1))
            << "open square at " << x << "," << y;
      }
    }
  }
  ASSERT_EQ(openCount, 2 * passages - 1);
  // Connected with exactly openCount - 1 edges: a tree.
  std::vector<bool> reached(size_t(w) * size_t(h));
  std::queue<int32_t> pending;
  pending.push(maze.index(1, 1));
  reached[size_t(maze.index(1, 1))] = true;
  int64_t reachedCount = 0;
  while (!pending.empty()) {
    const int32_t p = pending.front();
    pending.pop();
    ++reachedCount;
    for (const int32_t next : {p - 1, p + 1, p - w, p + w}) {
      if (maze.cells[size_t(next)] == CELL_OPEN && !reached[size_t(next)]) {
        reached[size_t(next)] = true;
        pending.push(next);
      }
    }
  }
  EXPECT_EQ(reachedCount, openCount);
}

TEST(GenerationTest, EveryMazeIsPerfect) {
  struct Size {
    int32_t width;
    int32_t height;
  };
  for (const Size s : {Size{5, 5}, Size{11, 7}, Size{3, 101}, Size{101, 3}, Size{31, 17},
                       Size{63, 65}, Size{201, 5}}) {
    for (const uint32_t seed : {0u, 1u, 12345u, 1767225600u, 4294967295u}) {
      SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + " seed " +
                   std::to_string(seed));
      const Generated g = generate(s.width, s.height, seed);
      ASSERT_EQ(g.result, RESULT_OK);
      const int32_t passages = ((s.width - 1) / 2) * ((s.height - 1) / 2);
      EXPECT_EQ(g.output, progressLines(passages, 2));
      expectPerfectMaze(*g.maze);
    }
  }
}

TEST(CoordinateDrawTest, ModuloOfOneValueIsExactForEveryNarrowInterior) {
  // Every value against every interior that one value spans: about a billion cases.
  for (int32_t interior = 1; interior <= SINGLE_DRAW_SPAN; ++interior) {
    const CoordinateDraw draw(interior);
    int32_t mismatches = 0;
    for (int32_t value = 0; value <= RANDOM_MAX; ++value) {
      mismatches += draw.fromValue(value) != value % interior + 1;
    }
    ASSERT_EQ(mismatches, 0) << interior;
  }
}

TEST(LaneDrawTest, ModuloInSinglePrecisionIsExactForEveryNarrowInterior) {
  for (int32_t interior = 1; interior <= SINGLE_DRAW_SPAN; ++interior) {
    int32_t mismatches = 0;
    for (int32_t value = 0; value <= RANDOM_MAX; ++value) {
      mismatches += LaneDraw::coordinateOf(value, interior) != value % interior + 1;
    }
    ASSERT_EQ(mismatches, 0) << interior;
  }
}

TEST(LaneDrawTest, LanesDrawWhatOneGeneratorDrawsInTurn) {
  constexpr int ROUNDS = 64;
  constexpr int ATTEMPTS = ROUNDS * LaneDraw::LANES;
  for (const auto& [width, height] :
       {std::pair{3, 3}, std::pair{5, 32769}, std::pair{2001, 1001}, std::pair{32769, 7}}) {
    const LaneDraw lanes(width - 2, height - 2, width);
    const CoordinateDraw drawX(width - 2);
    const CoordinateDraw drawY(height - 2);
    int32_t x[ATTEMPTS];
    int32_t y[ATTEMPTS];
    int32_t position[ATTEMPTS];
    const uint32_t after = lanes.draw(1767225600u, x, y, position, ROUNDS);
    uint32_t state = 1767225600u;
    for (int i = 0; i < ATTEMPTS; ++i) {
      const int32_t expectedX = drawX.next(state);
      const int32_t expectedY = drawY.next(state);
      ASSERT_EQ(x[i], expectedX) << width << " " << i;
      ASSERT_EQ(y[i], expectedY) << height << " " << i;
      ASSERT_EQ(position[i], expectedY * width + expectedX);
    }
    EXPECT_EQ(after, state);
  }
}

TEST(CoordinateDrawTest, NarrowDrawTakesTheGeneratorsNextValue) {
  for (const int32_t interior : {1, 2, 999, 32767, SINGLE_DRAW_SPAN}) {
    seedRandom(31337);
    const CoordinateDraw draw(interior);
    for (int i = 0; i < 1000; ++i) {
      uint32_t state = random_state::state;
      const int32_t expected = drawRandom() % interior + 1;
      ASSERT_EQ(draw.next(state), expected) << interior;
      ASSERT_EQ(state, random_state::state);
    }
  }
}

TEST(CoordinateDrawTest, WideInteriorsDrawTwoValues) {
  // Up to 32768 positions one value decides the coordinate, beyond it two, high part first.
  seedRandom(99);
  const int32_t a = drawRandom();
  const int32_t b = drawRandom();
  seedRandom(99);
  const CoordinateDraw narrow(SINGLE_DRAW_SPAN);
  EXPECT_EQ(narrow.next(), a % SINGLE_DRAW_SPAN + 1);
  EXPECT_EQ(narrow.next(), b % SINGLE_DRAW_SPAN + 1);
  seedRandom(99);
  EXPECT_EQ(CoordinateDraw(40001).next(), (a * SINGLE_DRAW_SPAN + b) % 40001 + 1);
}

// Generation exactly as first written down, step by step and without any shortcut: every
// attempt draws x then y, reads the zone numbers of its four neighbours from a stored grid,
// looks up their roots in an ordered map and searches for the pair. The program's generation
// must give the same cells, the same progress lines and leave the generator in the same
// state, and its zone grid, which stores nothing, must answer what the stored grid holds.
// Given a cycle, it gives up as the program does once the draws are taken to come round that
// often: attempt t is not made when no attempt opened a wall in the whole cycle before it,
// t − cycle … t − 1, the start counting as an opening at attempt 0.
struct Reference {
  std::vector<uint8_t> cells;
  std::vector<int32_t> zoneGrid;
  std::string output;
  uint32_t stateAfter;
  int32_t zoneCount;
  bool stalled;
};

Reference referenceGenerate(int32_t w, int32_t h, uint32_t seed, uint64_t cycle = 0) {
  auto maze = latticeMaze(w, h);
  std::vector<uint8_t> cells(maze->cells.get(), maze->cells.get() + size_t(w) * size_t(h));
  std::vector<int32_t> zoneGrid(cells.size(), -1);
  std::map<int32_t, int32_t> zones;
  int32_t n = 0;
  for (int32_t x = 0; x < w; ++x) {
    for (int32_t y = 0; y < h; ++y) {
      if (cells[size_t(y * w + x)] == CELL_OPEN) {
        zoneGrid[size_t(y * w + x)] = n;
        zones[n] = n;
        ++n;
      }
    }
  }
  auto root = [&zones](int32_t z) {
    std::vector<int32_t> chain;
    while (zones[z] != z) {
      chain.push_back(z);
      z = zones[z];
    }
    for (const int32_t c : chain) zones[c] = z;
    return z;
  };
  auto draw = [](int32_t interior) {
    int32_t value = drawRandom();
    if (interior > SINGLE_DRAW_SPAN) value = value * SINGLE_DRAW_SPAN + drawRandom();
    return value % interior + 1;
  };
  seedRandom(seed);
  std::string output;
  int32_t zoneCount = static_cast<int32_t>(zones.size());
  uint64_t time = 0;
  uint64_t lastOpening = 0;
  bool stalled = false;
  while (zoneCount != 1) {
    if (cycle != 0 && time > lastOpening + cycle) {
      stalled = true;
      break;
    }
    const uint64_t attempt = time++;
    const int32_t x = draw(w - 2);
    const int32_t y = draw(h - 2);
    if (cells[size_t(y * w + x)] == CELL_OPEN) continue;
    int32_t id[4];
    int32_t roots[4];
    for (int k = 0; k < 4; ++k) {
      id[k] = zoneGrid[size_t((y + NEIGHBOUR_DY[k]) * w + x + NEIGHBOUR_DX[k])];
      roots[k] = id[k] == -1 ? -1 : root(id[k]);
    }
    int pi = -1;
    int pj = -1;
    for (int i = 0; i < 4; ++i) {
      if (roots[i] == -1) continue;
      for (int j = i + 1; j < 4; ++j) {
        if (roots[j] != -1 && roots[j] != roots[i]) {
          pi = i;
          pj = j;
          break;
        }
      }
    }
    if (pi == -1) continue;
    output += "Zones : " + std::to_string(zoneCount) + "       \r";
    cells[size_t(y * w + x)] = CELL_OPEN;
    zoneGrid[size_t(y * w + x)] = id[pj];
    zones[roots[pj]] = roots[pi];
    --zoneCount;
    lastOpening = attempt;
  }
  return {cells, zoneGrid, output, random_state::state, zoneCount, stalled};
}

TEST(GenerationTest, MatchesTheStepByStepDefinition) {
  struct Size {
    int32_t width;
    int32_t height;
  };
  for (const Size s : {Size{5, 3}, Size{3, 5}, Size{5, 5}, Size{7, 5}, Size{11, 7}, Size{41, 41},
                       Size{101, 11}, Size{9, 201}, Size{151, 149}, Size{32771, 3}}) {
    for (const uint32_t seed : {0u, 1u, 12345u, 1767225600u, 4294967295u}) {
      const Reference expected = referenceGenerate(s.width, s.height, seed);
      for (const Way way : ways()) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + " seed " +
                     std::to_string(seed) + ", " + way.name());
        const Generated g = generate(s.width, s.height, seed, way);
        ASSERT_EQ(g.result, RESULT_OK);
        EXPECT_EQ(random_state::state, expected.stateAfter);
        EXPECT_EQ(g.output, expected.output);
        EXPECT_TRUE(std::equal(expected.cells.begin(), expected.cells.end(), g.maze->cells.get()));
        const ZoneGrid zoneGrid(*g.maze);
        for (int32_t y = 0; y < s.height; ++y) {
          for (int32_t x = 0; x < s.width; ++x) {
            ASSERT_EQ(zoneGrid.at(x, y), expected.zoneGrid[size_t(y * s.width + x)])
                << x << "," << y;
          }
        }
      }
    }
  }
}

// Once a whole cycle of the draws has gone by without a wall opened, generation gives up, every
// way where the attempts one after another do: with the same walls opened, the same progress
// lines, and the generator left after exactly the attempts those made. Short cycles show it on
// small mazes; a cycle of one attempt stops after the first attempt that opens nothing, the very
// first attempt aside. The same comparison on runs that complete, with a short cycle that never
// runs out and with the size's own.
TEST(GenerationTest, EveryWayStopsWhereTheAttemptsOneAfterAnotherStop) {
  struct Case {
    int32_t width;
    int32_t height;
    uint64_t cycle;
    uint32_t seeds;
    bool stalls;
  };
  for (const Case c : {Case{101, 3, 1, 10, true}, Case{41, 41, 3, 5, true},
                       Case{101, 3, 400, 5, false}, Case{41, 41, 0, 5, false}}) {
    for (uint32_t seed = 0; seed < c.seeds; ++seed) {
      const Reference expected = referenceGenerate(c.width, c.height, seed, c.cycle);
      ASSERT_EQ(expected.stalled, c.stalls) << seed;
      for (const Way way : ways()) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " cycle " +
                     std::to_string(c.cycle) + " seed " + std::to_string(seed) + ", " + way.name());
        const Generated g = generate(c.width, c.height, seed, way, c.cycle);
        EXPECT_EQ(g.result, c.stalls ? RESULT_TOO_LARGE : RESULT_OK);
        EXPECT_EQ(g.stalled, c.stalls);
        EXPECT_EQ(g.zoneCount, expected.zoneCount);
        EXPECT_EQ(random_state::state, expected.stateAfter);
        EXPECT_EQ(g.output, expected.output);
        EXPECT_TRUE(std::equal(expected.cells.begin(), expected.cells.end(), g.maze->cells.get()));
      }
    }
  }
}

// Many attempts evaluated at once give the maze of the attempts one after another: the same cells,
// progress lines and final generator state, on small sizes where pillars open often and a window
// holds many attempts at the same few walls, on thin sizes, on interiors whose lanes need the
// modulo's correction (39 and 59), and where a coordinate takes two values.
TEST(GenerationTest, EveryWayGivesTheSameMaze) {
  struct Case {
    int32_t width;
    int32_t height;
    uint32_t seeds;
  };
  for (const Case c :
       {Case{5, 5, 200}, Case{7, 7, 100}, Case{9, 5, 100}, Case{13, 11, 50}, Case{41, 61, 20},
        Case{61, 41, 20}, Case{3, 2001, 5}, Case{2001, 3, 5}, Case{301, 299, 5}, Case{5, 400001, 1},
        Case{40001, 3, 2}, Case{3, 40001, 2}, Case{1001, 1001, 1}}) {
    for (uint32_t seed = 0; seed < c.seeds; ++seed) {
      const uint32_t seedUsed = seed * 2654435761u;
      const Generated one = generate(c.width, c.height, seedUsed, Way{Evaluation::ONE_BY_ONE, 1});
      ASSERT_EQ(one.result, RESULT_OK);
      const uint32_t stateAfter = random_state::state;
      for (const Way way : ways()) {
        if (way.evaluation == Evaluation::ONE_BY_ONE) continue;
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " seed " +
                     std::to_string(seedUsed) + ", " + way.name());
        const Generated many = generate(c.width, c.height, seedUsed, way);
        ASSERT_EQ(many.result, RESULT_OK);
        EXPECT_EQ(random_state::state, stateAfter);
        ASSERT_EQ(many.output, one.output);
        const size_t positions = size_t(c.width) * size_t(c.height);
        ASSERT_TRUE(std::equal(one.maze->cells.get(), one.maze->cells.get() + positions,
                               many.maze->cells.get()));
      }
    }
  }
}

// On a terminal the console's own thread writes the progress lines out while generation writes
// them, from the engine's line writer when it runs on several threads: every way still gives
// the maze of the attempts one after another, and the terminal gets some of its progress lines,
// in their order, ending with the last.
TEST(GenerationTest, EveryWayOnATerminalGivesTheSameMazeAndLines) {
  constexpr int32_t WIDTH = 301;
  constexpr int32_t HEIGHT = 299;
  constexpr uint32_t SEED = 12345;
  const Generated one = generate(WIDTH, HEIGHT, SEED, Way{Evaluation::ONE_BY_ONE, 1});
  ASSERT_EQ(one.result, RESULT_OK);
  for (const Way way : ways()) {
    SCOPED_TRACE(way.name());
    seedRandom(SEED);
    CapturedConsole terminal(true);
    Maze maze(WIDTH, HEIGHT);
    Generation generation(maze);
    ASSERT_EQ(generation.run(terminal.console(), way.threads, way.evaluation), RESULT_OK);
    const std::string shown = terminal.text();
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.ends_with(progressLines(2, 2)));
    // Each line shown is the next of the lines a file gets, or one after it.
    size_t from = 0;
    for (size_t start = 0; start < shown.size();) {
      const size_t end = shown.find('\r', start);
      ASSERT_NE(end, std::string::npos);
      const std::string line = shown.substr(start, end + 1 - start);
      from = one.output.find(line, from);
      ASSERT_NE(from, std::string::npos) << "not among the lines, or out of order: " << line;
      from += line.size();
      start = end + 1;
    }
    EXPECT_TRUE(std::equal(one.maze->cells.get(), one.maze->cells.get() + WIDTH * HEIGHT,
                           maze.cells.get()));
  }
}

TEST(GenerationTest, MazesWiderThanOneDrawComplete) {
  for (const int32_t width : {32769, 32771, 40001}) {
    const Generated wide = generate(width, 3, 7);
    ASSERT_EQ(wide.result, RESULT_OK);
    expectPerfectMaze(*wide.maze);
    const Generated tall = generate(3, width, 7);
    ASSERT_EQ(tall.result, RESULT_OK);
    expectPerfectMaze(*tall.maze);
  }
}

}  // namespace
}  // namespace laby
