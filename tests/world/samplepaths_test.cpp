// Searches over the sample game's own maps, each against the plain wave and the fallback read
// as plainly as it can be: the path (or the path left as it was), and whether the owner is
// told the goal is out of reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/filesystem.h"
#include "host/mapfile/mapfile.h"
#include "tests/support/tempdir.h"
#include "tests/world/plainwave.h"
#include "tests/world/worldfakes.h"
#include "world/map/mapparams.h"
#include "world/map/worldmap.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

using world_test::PlainTraceBack;
using world_test::PlainWave;
using world_test::WorldFixture;

namespace {

// The cheapest reached cell of the nearest ring round the goal that holds one (rings 1 to
// limit - 1, cells off the grid left out, the first of equal ones in the map's order of
// looking); 0 when none.
WORD PlainNearestReached(const std::vector<WORD>& dist, WORD goal, int limit) {
    const int gx = goal & 0xFF;
    const int gy = goal >> 8;
    unsigned best = kUnreached;
    WORD found = 0;
    auto look = [&](int x, int y) {
        if (IsOnGrid(x, y) && dist[PackCell(x, y)] < best) {
            best = dist[PackCell(x, y)];
            found = PackCell(x, y);
        }
    };
    for (int r = 1; r < limit && best == kUnreached; ++r) {
        for (int k = -r; k <= r; ++k) {
            look(gx + k, gy + r);
            look(gx + k, gy - r);
            look(gx + r, gy + k);
            look(gx - r, gy + k);
        }
    }
    return found;
}

struct SampleMap {
    std::string name;
    std::unique_ptr<CMapFile> file;
};

class SampleMapPaths : public ::testing::Test {
protected:
    WorldFixture f;
    Player computer{f.world};
    Player connected{f.world};
    std::vector<std::unique_ptr<Unit>> units;
    CMapParameters params;
    std::vector<SampleMap> maps;

    void SetUp() override {
        connected.computerFlag = 0;
        std::unique_ptr<CFileSystem> saved =
            ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("scenario.res");
        params = LoadMapParameters();
        for (const char* name : {"glade.tvm", "fords.tvm", "Scenario\\10.tvm", "Scenario\\20.tvm"})
            maps.push_back({name, ParseMapFile(name)});
        ReplaceFileSystem(std::move(saved));
    }

    Unit& Place(CWorldMap& map, int x, int y, int size, int kind, Player& owner) {
        auto unit = std::make_unique<Unit>(f.world, CLocation(x, y, &map), &owner);
        unit->size = static_cast<BYTE>(size);
        unit->SetMoveKind(static_cast<BYTE>(kind));
        units.push_back(std::move(unit));
        return *units.back();
    }
};

TEST_F(SampleMapPaths, SearchesFindThePlainWavesPaths) {
    std::mt19937 rng(8221);
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
    int reached = 0;
    int fellBack = 0;
    int nothingNear = 0;
    for (SampleMap& sample : maps) {
        SCOPED_TRACE(sample.name);
        ASSERT_TRUE(sample.file && sample.file->IsValid());
        const CMapFile& file = *sample.file;
        f.world.SetMap(
            CWorldMap::Create({file.width, file.height, file.tiles, file.obstacles, file.altitudes},
                              params, &f.world.LiveUnits()));
        CWorldMap& map = *f.world.Map();
        auto anyCell = [&] {
            return PackCell(pick(map.MinX(), map.MaxX()), pick(map.MinY(), map.MaxY()));
        };
        // Units standing about, each holding its cells in the dynamic layer.
        std::vector<WORD> standing;
        for (int i = 0; i < 40; ++i) {
            const WORD c = anyCell();
            Unit& other = Place(map, c & 0xFF, c >> 8, pick(1, 2), pick(0, 1) ? 1 : 3, computer);
            if (map.FootprintFree(other, c)) {
                map.MarkReservation(other, c);
                standing.push_back(c);
            }
        }
        ASSERT_FALSE(standing.empty());
        std::vector<BYTE> cost(kGridCells);
        for (int c = 0; c < kGridCells; ++c)
            cost[c] = map.Cost(static_cast<WORD>(c));

        for (int s = 0; s < 48; ++s) {
            const int size = pick(1, 2);
            const int kind = pick(1, 3);
            const bool staticMode = pick(0, 1);
            Unit& u = Place(map, 0, 0, size, kind, pick(0, 1) ? connected : computer);
            WORD from = anyCell();
            for (int tries = 0; tries < 200 && !map.FootprintFree(u, from); ++tries)
                from = anyCell();
            u.location.SetCell(from & 0xFF, from >> 8);
            // Goals anywhere: on the map, on a standing unit, in the border, the grid's first
            // cell (the destination of a unit that gave its destination back).
            WORD goal = 0;
            switch (s % 4) {
            case 0:
                goal = anyCell();
                break;
            case 1:
                goal =
                    standing[static_cast<size_t>(pick(0, static_cast<int>(standing.size()) - 1))];
                break;
            case 2:
                goal = PackCell(pick(0, 255), pick(0, 255));
                break;
            default:
                goal = PackCell(pick(0, 3), pick(0, 3));
                break;
            }
            const int fx = from & 0xFF;
            const int fy = from >> 8;
            const int gx = goal & 0xFF;
            const int gy = goal >> 8;
            SCOPED_TRACE(std::to_string(s) + ": size " + std::to_string(size) + " kind " +
                         std::to_string(kind) + (staticMode ? " static (" : " dynamic (") +
                         std::to_string(fx) + "," + std::to_string(fy) + ") to (" +
                         std::to_string(gx) + "," + std::to_string(gy) + ")");
            if (from == goal)
                continue;

            // The layer searched: a dynamic search does not see the unit's own reservation.
            if (!staticMode)
                map.MarkReservation(u, from);
            std::vector<BYTE> layer(kGridCells);
            for (int c = 0; c < kGridCells; ++c)
                layer[c] = staticMode ? map.StaticFlags(static_cast<WORD>(c))
                                      : map.DynamicFlags(static_cast<WORD>(c));
            if (!staticMode) {
                const BYTE own = kind == 3 ? kCellFlyerHere : kCellWalkerHere;
                for (int j = 0; j < size; ++j)
                    for (int i = 0; i < size; ++i)
                        layer[PackCell(fx + i, fy + j)] &= static_cast<BYTE>(~own);
            }
            const BYTE mask = u.moveState.blockMask;
            auto freeAt = [&](WORD c) {
                for (int j = 0; j < size; ++j)
                    for (int i = 0; i < size; ++i)
                        if (layer[PackCell((c & 0xFF) + i, (c >> 8) + j)] & mask)
                            return false;
                return true;
            };
            const int t = CellDistance(fx, fy, gx, gy);
            const int ahead = staticMode ? params.staticScanAhead : params.dynamicScanAhead;
            int bound = size == 1 ? t + std::max(ahead, t / 4) : t + ahead;
            if (staticMode && size == 1 && u.Owner() == &connected && freeAt(goal))
                bound = 1000;
            PlainWave plain;
            plain.Run(layer, cost, mask, size, kind == 1, fx, fy, gx, gy, bound);

            // What the search must give.
            const CellPath before{PackCell(1, 1), PackCell(2, 2)};
            u.dynamicPath = before;
            u.staticPath = before;
            std::vector<WORD> want;
            bool told = false;
            WORD end = goal;
            if (plain.dist[goal] == kUnreached) {
                end = PlainNearestReached(plain.dist, goal, staticMode ? t / 4 + 4 : 8);
                if (staticMode) {
                    const int near = map.BuildingAt(gx, gy) ? 2 : 1;
                    told = end == 0 || PackedDistance(end, goal) > near;
                }
            }
            // A dynamic path read back goes in front of what the path held; a static search
            // starts afresh; a read-back that does not arrive empties the path.
            std::vector<WORD> kept;
            if (!staticMode)
                kept.assign(before.begin(), before.end());
            want = kept;
            if (end != 0 && end != from) {
                want = PlainTraceBack(plain.dist, cost, kind == 1, from, end);
                if (!want.empty())
                    want.insert(want.end(), kept.begin(), kept.end());
            }
            reached += end == goal;
            fellBack += end != goal && end != 0;
            nothingNear += end == 0;

            f.notifier.calls.clear();
            map.FindPath(u, fx, fy, gx, gy, staticMode);
            if (!staticMode)
                map.UnmarkReservation(u, from);
            const CellPath& path = staticMode ? u.staticPath : u.dynamicPath;
            EXPECT_EQ(std::vector<WORD>(path.begin(), path.end()), want);
            EXPECT_EQ(f.notifier.calls.size(), told ? 1u : 0u);
        }
    }
    // Each outcome came up.
    EXPECT_GT(reached, 20);
    EXPECT_GT(fellBack, 10);
    EXPECT_GT(nothingNear, 10);
}

} // namespace
