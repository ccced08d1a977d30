// A battle on the small sample map run by the AI alone: two sides of 20 units placed at the
// map's west and east edges patrol across the glade and fight until one side is gone.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/filesystem.h"
#include "host/mapfile/mapfile.h"
#include "tests/ai/aifixture.h"
#include "tests/support/tempdir.h"

using ai_test::AiWorld;

namespace {

std::unique_ptr<CMapFile> ReadGlade() {
    std::unique_ptr<CFileSystem> saved =
        ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    std::unique_ptr<CMapFile> file = ParseMapFile("glade.tvm");
    ReplaceFileSystem(std::move(saved));
    return file;
}

CMapData DataOf(const CMapFile& file) {
    return {file.width, file.height, file.tiles, file.obstacles, file.altitudes};
}

// The glade, with red (a client's side) at its west edge and blue (the computer's) at its
// east edge, each side in one group that leaves its units to themselves. Every unit patrols
// its row across the glade and back.
struct Glade : AiWorld {
    explicit Glade(const CMapFile& file) : AiWorld(DataOf(file)) {}

    void Place(Player& side, UnitGroup& group, const std::vector<const char*>& kinds,
               const std::vector<int>& columns, int patrolTo) {
        size_t next = 0;
        for (int y = map->MinY(); y <= map->MaxY() && next < kinds.size(); ++y) {
            for (int x : columns) {
                if (next == kinds.size() || (map->StaticFlags(PackCell(x, y)) & 1) != 0)
                    continue;
                Unit& u = Make(kinds[next++], x, y, side, &group);
                ai->PatrolWithUnit(u, patrolTo, y);
            }
        }
    }

    // Living units of the side.
    int Alive(const Player& side) {
        int n = 0;
        TokenListIter it;
        for (Unit* u = it.First(world.LiveUnits()); u; u = it.Next())
            n += u->Owner() == &side && u->hitPoints > 0;
        return n;
    }
};

} // namespace

TEST(Scene, TwoSidesOfTwentyFightOnTheGladeUntilOneIsGone) {
    const std::unique_ptr<CMapFile> file = ReadGlade();
    ASSERT_TRUE(file->IsValid()) << MapResultText(file->resultCode);
    Glade s(*file);
    ASSERT_TRUE(s.loaded);
    UnitGroup& west = s.NewGroup(*s.red);
    UnitGroup& east = s.NewGroup(*s.blue);
    s.Place(*s.red, west,
            {"Orc", "Wolf", "Goblin Archer", "Orc", "Wolf", "Orc", "Wolf", "Goblin Archer",
             "Orc", "Wolf", "Orc", "Wolf", "Goblin Archer", "Orc", "Wolf", "Orc", "Wolf",
             "Goblin Archer", "Boar", "Boar"},
            {9, 8}, 22);
    s.Place(*s.blue, east,
            {"Orc", "Wolf", "Shaman", "Orc", "Wolf", "Goblin Archer", "Orc", "Wolf", "Shaman",
             "Orc", "Wolf", "Goblin Archer", "Orc", "Wolf", "Shaman", "Orc", "Wolf",
             "Goblin Archer", "Boar", "Boar"},
            {22, 23}, 9);
    ASSERT_EQ(s.Alive(*s.red), 20);
    ASSERT_EQ(s.Alive(*s.blue), 20);

    // Sub-steps each unit has stood doing nothing next to a living enemy, in a row.
    std::map<const Unit*, int> idleBeside;
    int worstIdle = 0;
    constexpr int kRounds = 200;
    int round = 0;
    for (; round < kRounds && s.Alive(*s.red) > 0 && s.Alive(*s.blue) > 0; ++round) {
        for (int i = 0; i < 16; ++i) {
            s.SubStep();
            TokenListIter it;
            for (Unit* u = it.First(s.world.LiveUnits()); u; u = it.Next()) {
                if (u->hitPoints < 1)
                    continue;
                bool enemyBeside = false;
                TokenListIter other;
                for (Unit* e = other.First(s.world.LiveUnits()); e; e = other.Next()) {
                    enemyBeside |= e->hitPoints > 0 && e->Owner() != u->Owner() &&
                                   CWorldMap::DistanceBetween(*u, *e) <= 1;
                }
                const bool idle = u->ai->phase == kAiPhaseChoose &&
                                  (u->actionCode == kActionIdle ||
                                   u->actionCode == kActionStandStill);
                int& n = idleBeside[u];
                n = enemyBeside && idle ? n + 1 : 0;
                worstIdle = std::max(worstIdle, n);
            }
        }
    }
    const int red = s.Alive(*s.red);
    const int blue = s.Alive(*s.blue);
    EXPECT_TRUE(red == 0 || blue == 0) << "after " << round << " rounds: red " << red
                                       << ", blue " << blue;
    // A unit that finds an enemy beside it after a turn engages it at the next turn at the
    // latest.
    EXPECT_LE(worstIdle, 16) << "a unit stood longer than a round next to an enemy, idle";
}
