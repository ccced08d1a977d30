#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/world/plainwave.h"
#include "world/map/pathwave.h"

using world_test::PlainTraceBack;
using world_test::PlainWave;

namespace {

// Grounds for the wave, each over the whole 256 x 256 grid.
struct Ground {
    const char* what;
    int blockedPercent;      // cells with a blocking flag bit
    std::vector<BYTE> costs; // the costs cells draw from
    bool openEdges;          // else the grid's outer ring is blocked for every mover
};

const Ground kGrounds[] = {
    {"featureless land", 0, {8}, false},
    {"land with clumps", 12, {8}, false},
    {"mixed terrain", 20, {6, 7, 8, 10, 12, 14}, false},
    {"every cost, open to the edges", 25, {}, true},
    {"free steps and the dearest", 15, {0, 1, 254, 255}, true},
    {"a narrow ground", 45, {3, 9}, false},
};

// The layer a search leaves against the plain wave's: all of it where the goal was not reached
// or the last generation is not trimmed; else equal at the goal and wherever either is at most
// the goal's distance less the step into the goal, nowhere lower, and the path read back from
// the goal the plain wave's. Counts the cells that differ.
void ExpectWavesLayer(const CPathWave& wave, const PlainWave& plain, const std::vector<BYTE>& cost,
                      bool terrain, WORD from, WORD goal, bool trimmed, int* differing) {
    if (!trimmed || plain.dist[goal] == kUnreached) {
        for (int c = 0; c < kGridCells; ++c)
            ASSERT_EQ(wave.Distance(static_cast<WORD>(c)), plain.dist[c]) << "cell " << c;
        return;
    }
    const int below = plain.dist[goal] - (terrain ? cost[goal] : 2);
    ASSERT_EQ(wave.Distance(goal), plain.dist[goal]);
    std::vector<WORD> layer(kGridCells);
    for (int c = 0; c < kGridCells; ++c) {
        layer[c] = wave.Distance(static_cast<WORD>(c));
        if (layer[c] <= below || plain.dist[c] <= below) {
            ASSERT_EQ(layer[c], plain.dist[c]) << "cell " << c;
        } else {
            ASSERT_GE(layer[c], plain.dist[c]) << "cell " << c;
        }
        *differing += layer[c] != plain.dist[c];
    }
    EXPECT_EQ(PlainTraceBack(layer, cost, terrain, from, goal),
              PlainTraceBack(plain.dist, cost, terrain, from, goal));
}

// A blocking bit of one of the three move kinds' masks, or a bit that blocks none.
constexpr BYTE kFlagBits[] = {0x01, 0x40, 0x04, 0x02, 0x80, 0x20, 0x08};
constexpr BYTE kMasks[] = {0x41, 0x44, 0x82};

// The flag and cost layers of a ground, drawn with pick(lo, hi).
template <class Pick>
void DrawGround(const Ground& g, Pick& pick, std::vector<BYTE>& flags, std::vector<BYTE>& cost) {
    flags.assign(kGridCells, 0);
    cost.assign(kGridCells, 0);
    for (int c = 0; c < kGridCells; ++c) {
        const int x = c & 0xFF;
        const int y = c >> 8;
        const bool edge = x == 0 || y == 0 || x == 255 || y == 255;
        if (edge && !g.openEdges)
            flags[c] = 0x05 | 0x82;
        else if (pick(0, 99) < g.blockedPercent)
            flags[c] = kFlagBits[pick(0, std::size(kFlagBits) - 1)];
        cost[c] = g.costs.empty() ? static_cast<BYTE>(pick(0, 255))
                                  : g.costs[pick(0, static_cast<int>(g.costs.size()) - 1)];
    }
}

// Searches of every kind one after the other on the same wave, which resets only what the
// search before touched: near the edges and far from them, short and long, all sizes, with
// and without terrain, over many grounds. Each leaves exactly the plain wave's layer, or,
// with the last generation trimmed, the same path and every value up to the goal's.
// Both expansion loops, the vector one where the processor has it.
class PathWaveLoops : public testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(PathWaveLoops, SpreadAsThePlainWaveOnRandomGrounds) {
    const auto [vector, trimmed] = GetParam();
    std::mt19937 rng(4141);
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
    auto wave = std::make_unique<CPathWave>();
    wave->UseVectorExpansion(vector);
    wave->TrimLastGeneration(trimmed);
    PlainWave plain;
    int trimmedCells = 0;
    for (int round = 0; round < 3; ++round) {
        for (const Ground& g : kGrounds) {
            std::vector<BYTE> flags;
            std::vector<BYTE> cost;
            DrawGround(g, pick, flags, cost);
            for (int s = 0; s < 6; ++s) {
                const int size = pick(1, 10) <= 6 ? 1 : pick(2, 4);
                // Starts anywhere, a third of them next to the grid's edges.
                auto coordinate = [&] {
                    return pick(0, 2) == 0 ? (pick(0, 1) ? pick(0, 3) : pick(252, 255))
                                           : pick(4, 251);
                };
                const int fx = coordinate();
                const int fy = coordinate();
                const int gx = pick(0, 255);
                const int gy = pick(0, 255);
                const BYTE mask = kMasks[pick(0, 2)];
                const bool terrain = pick(0, 2) != 0;
                const int bound = pick(0, 3) == 0 ? pick(100, 300) : pick(1, 40);
                SCOPED_TRACE(std::string(g.what) + ", round " + std::to_string(round) +
                             ", search " + std::to_string(s) + ": size " + std::to_string(size) +
                             " mask " + std::to_string(mask) + (terrain ? " terrain" : "") +
                             " from " + std::to_string(fx) + "," + std::to_string(fy) + " to " +
                             std::to_string(gx) + "," + std::to_string(gy) + " bound " +
                             std::to_string(bound));

                wave->Run({flags.data(), cost.data(), mask, size, terrain, PackCell(fx, fy),
                           PackCell(gx, gy), bound});
                plain.Run(flags, cost, mask, size, terrain, fx, fy, gx, gy, bound);
                ExpectWavesLayer(*wave, plain, cost, terrain, PackCell(fx, fy), PackCell(gx, gy),
                                 trimmed, &trimmedCells);
                if (HasFatalFailure())
                    return;
            }
        }
    }
    // A trimmed last generation leaves cells out; a whole one leaves none.
    if (trimmed)
        EXPECT_GT(trimmedCells, 0);
    else
        EXPECT_EQ(trimmedCells, 0);
}

// Searches of a few cells, as a moving unit makes for its next stretch: the goal 1 to 8 cells
// away, a bound of a few generations past it, now and then near the grid's edges. Most reach
// their goal, and their last generation leaves many cells out.
TEST_P(PathWaveLoops, ShortSearchesKeepTheWavesPath) {
    const auto [vector, trimmed] = GetParam();
    std::mt19937 rng(4143);
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
    auto wave = std::make_unique<CPathWave>();
    wave->UseVectorExpansion(vector);
    wave->TrimLastGeneration(trimmed);
    PlainWave plain;
    int reached = 0;
    int trimmedCells = 0;
    for (const Ground& g : kGrounds) {
        std::vector<BYTE> flags;
        std::vector<BYTE> cost;
        DrawGround(g, pick, flags, cost);
        for (int s = 0; s < 40; ++s) {
            const int size = pick(1, 10) <= 6 ? 1 : pick(2, 3);
            const int fx = pick(0, 9) == 0 ? pick(0, 12) : pick(13, 242);
            const int fy = pick(0, 9) == 0 ? pick(243, 255) : pick(13, 242);
            const int gx = std::clamp(fx + pick(-8, 8), 0, 255);
            const int gy = std::clamp(fy + pick(-8, 8), 0, 255);
            const BYTE mask = kMasks[pick(0, 2)];
            const bool terrain = pick(0, 3) != 0;
            const int rings = std::max(std::abs(gx - fx), std::abs(gy - fy));
            const int bound = rings + pick(0, 4);
            SCOPED_TRACE(std::string(g.what) + ", search " + std::to_string(s) + ": size " +
                         std::to_string(size) + " mask " + std::to_string(mask) +
                         (terrain ? " terrain" : "") + " from " + std::to_string(fx) + "," +
                         std::to_string(fy) + " to " + std::to_string(gx) + "," +
                         std::to_string(gy) + " bound " + std::to_string(bound));
            wave->Run({flags.data(), cost.data(), mask, size, terrain, PackCell(fx, fy),
                       PackCell(gx, gy), bound});
            plain.Run(flags, cost, mask, size, terrain, fx, fy, gx, gy, bound);
            ExpectWavesLayer(*wave, plain, cost, terrain, PackCell(fx, fy), PackCell(gx, gy),
                             trimmed, &trimmedCells);
            if (HasFatalFailure())
                return;
            reached += plain.dist[PackCell(gx, gy)] != kUnreached;
        }
    }
    EXPECT_GT(reached, 120);
    if (trimmed)
        EXPECT_GT(trimmedCells, 2000);
    else
        EXPECT_EQ(trimmedCells, 0);
}

// Searches from a few starts, each with the record of the waves from its start, one after the
// other on the same wave, with searches that keep no record between them: goals near and far
// and out of reach, bounds short and long, starts near the grid's edges too. Each leaves the
// plain wave's layer (or, with its last generation trimmed, the path and the values up to the
// goal's), whether it took all its generations from the record, took some and expanded the
// rest, or expanded them all.
TEST_P(PathWaveLoops, RecordedGenerationsGiveThePlainWave) {
    const auto [vector, trimmed] = GetParam();
    std::mt19937 rng(4144);
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
    auto wave = std::make_unique<CPathWave>();
    wave->UseVectorExpansion(vector);
    wave->TrimLastGeneration(trimmed);
    PlainWave plain;
    int taken = 0;
    int resumed = 0;
    int expanded = 0;
    int differing = 0;
    struct Start {
        int x, y, size;
        BYTE mask;
        bool terrain;
        CPathWave::Record record;
    };
    for (const Ground& g : kGrounds) {
        std::vector<BYTE> flags;
        std::vector<BYTE> cost;
        DrawGround(g, pick, flags, cost);
        std::vector<Start> starts(4);
        for (Start& st : starts) {
            auto coordinate = [&] { return pick(0, 3) == 0 ? pick(0, 6) : pick(7, 248); };
            st.x = coordinate();
            st.y = coordinate();
            st.size = pick(1, 10) <= 6 ? 1 : pick(2, 3);
            st.mask = kMasks[pick(0, 2)];
            st.terrain = pick(0, 2) != 0;
        }
        for (int s = 0; s < 50; ++s) {
            const bool recorded = pick(0, 4) != 0;
            Start& st = starts[static_cast<size_t>(pick(0, 3))];
            const int reach = pick(0, 1) ? 12 : 80;
            const int gx = std::clamp(st.x + pick(-reach, reach), 0, 255);
            const int gy = std::clamp(st.y + pick(-reach, reach), 0, 255);
            const int rings = std::max(std::abs(gx - st.x), std::abs(gy - st.y));
            const int bound = pick(0, 4) == 0 ? pick(0, 10) : rings + pick(0, 40);
            SCOPED_TRACE(std::string(g.what) + ", search " + std::to_string(s) +
                         (recorded ? " recorded" : "") + ": size " + std::to_string(st.size) +
                         " mask " + std::to_string(st.mask) + (st.terrain ? " terrain" : "") +
                         " from " + std::to_string(st.x) + "," + std::to_string(st.y) + " to " +
                         std::to_string(gx) + "," + std::to_string(gy) + " bound " +
                         std::to_string(bound));
            const std::uint64_t replayedBefore = wave->ReplayedGenerations();
            const std::uint64_t expandedBefore = wave->ExpandedGenerations();
            const CPathWave::Search search{flags.data(),     cost.data(), st.mask,
                                           st.size,          st.terrain,  PackCell(st.x, st.y),
                                           PackCell(gx, gy), bound};
            if (recorded)
                wave->Run(search, &st.record);
            else
                wave->Run(search);
            plain.Run(flags, cost, st.mask, st.size, st.terrain, st.x, st.y, gx, gy, bound);
            ExpectWavesLayer(*wave, plain, cost, st.terrain, PackCell(st.x, st.y), PackCell(gx, gy),
                             trimmed, &differing);
            if (HasFatalFailure())
                return;
            const bool replayed = wave->ReplayedGenerations() > replayedBefore;
            const bool ran = wave->ExpandedGenerations() > expandedBefore;
            ASSERT_TRUE(recorded || !replayed);
            taken += replayed && !ran;
            resumed += replayed && ran;
            expanded += recorded && !replayed && ran;
        }
    }
    EXPECT_GT(taken, 80);
    EXPECT_GT(resumed, 30);
    EXPECT_GT(expanded, 25);
}

INSTANTIATE_TEST_SUITE_P(PathWave, PathWaveLoops, testing::Combine(testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                             return std::string(std::get<0>(info.param) ? "Vector" : "Scalar") +
                                    (std::get<1>(info.param) ? "Trimmed" : "Whole");
                         });

// Even grounds, and grounds that are nearly so: one cost, a few cells blocked, dearer or
// cheaper, sometimes open to the grid's edges. Where the search without the wave goes ahead,
// every cell it reached holds the plain wave's distance and the path read back over its layer
// is the plain wave's; where it gives up, its layer is clear and the wave runs as ever.
TEST(PathWave, EvenGroundGivesTheWavesPath) {
    const struct {
        const char* what;
        BYTE cost;
        int blockedPercent;
        int otherCostPercent; // cells of a cost drawn from 0 to 255
        bool openEdges;
    } grounds[] = {
        {"even land", 8, 0, 0, false},
        {"land with a few obstacles", 8, 3, 0, false},
        {"land with many obstacles", 8, 15, 0, false},
        {"steps of cost 1", 1, 4, 0, false},
        {"steps of cost 2, open to the edges", 2, 1, 0, true},
        {"a dear ground whose long sums pass 16 bits", 254, 2, 0, false},
        {"land with a few other costs", 13, 2, 1, false},
        {"land open to the edges", 8, 2, 0, true},
    };
    std::mt19937 rng(4142);
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
    auto wave = std::make_unique<CPathWave>();
    PlainWave plain;
    int taken = 0;
    int givenUp = 0;
    for (const auto& g : grounds) {
        std::vector<BYTE> flags(kGridCells, 0);
        std::vector<BYTE> cost(kGridCells, g.cost);
        for (int c = 0; c < kGridCells; ++c) {
            const int x = c & 0xFF;
            const int y = c >> 8;
            if ((x == 0 || y == 0 || x == 255 || y == 255) && !g.openEdges)
                flags[c] = 0x05 | 0x82;
            else if (pick(0, 99) < g.blockedPercent)
                flags[c] = kFlagBits[pick(0, std::size(kFlagBits) - 1)];
            if (pick(0, 99) < g.otherCostPercent)
                cost[c] = static_cast<BYTE>(pick(0, 255));
        }
        for (int s = 0; s < 40; ++s) {
            const int size = pick(1, 3) == 3 ? pick(2, 3) : 1;
            const int reach = pick(0, 3) == 0 ? 120 : 8;
            const int fx = pick(1, 254);
            const int fy = pick(1, 254);
            const int gx = std::clamp(fx + pick(-reach, reach), 0, 255);
            const int gy = std::clamp(fy + pick(-reach, reach), 0, 255);
            const BYTE mask = kMasks[pick(0, 2)];
            const bool terrain = pick(0, 3) != 0;
            const int rings = std::max(std::abs(gx - fx), std::abs(gy - fy));
            const int bound = pick(0, 5) == 0 ? pick(0, rings) : rings + pick(0, 60);
            SCOPED_TRACE(std::string(g.what) + ", search " + std::to_string(s) + ": size " +
                         std::to_string(size) + " mask " + std::to_string(mask) +
                         (terrain ? " terrain" : "") + " from " + std::to_string(fx) + "," +
                         std::to_string(fy) + " to " + std::to_string(gx) + "," +
                         std::to_string(gy) + " bound " + std::to_string(bound));

            const CPathWave::Search search{flags.data(),     cost.data(),      mask, size, terrain,
                                           PackCell(fx, fy), PackCell(gx, gy), bound};
            plain.Run(flags, cost, mask, size, terrain, fx, fy, gx, gy, bound);
            std::vector<WORD> layer(kGridCells);
            if (wave->RunOverEvenGround(search)) {
                ++taken;
                for (int c = 0; c < kGridCells; ++c) {
                    layer[c] = wave->Distance(static_cast<WORD>(c));
                    if (layer[c] != kUnreached) {
                        ASSERT_EQ(layer[c], plain.dist[c]) << "cell " << c;
                    }
                }
                ASSERT_NE(layer[PackCell(gx, gy)], kUnreached);
                EXPECT_EQ(
                    PlainTraceBack(layer, cost, terrain, PackCell(fx, fy), PackCell(gx, gy)),
                    PlainTraceBack(plain.dist, cost, terrain, PackCell(fx, fy), PackCell(gx, gy)));
                continue;
            }
            ++givenUp;
            for (int c = 0; c < kGridCells; ++c)
                ASSERT_EQ(wave->Distance(static_cast<WORD>(c)), kUnreached) << "cell " << c;
            wave->Run(search);
            int differing = 0;
            ExpectWavesLayer(*wave, plain, cost, terrain, PackCell(fx, fy), PackCell(gx, gy), true,
                             &differing);
            if (HasFatalFailure())
                return;
        }
    }
    // Both ways are taken often.
    EXPECT_GT(taken, 100);
    EXPECT_GT(givenUp, 60);
}

} // namespace
