// Every sample mission and the multiplayer maps start on the game's host from the game folder
// (the description, then the map from the scenario archive or the folder) without a single
// warning, and the world then holds what the map file says: its players, its buildings, its
// units on their cells with their owners (the NPCs of the game's catalogue with its kinds and
// names), and their groups (outposts of the computer groups on a multiplayer map).
#include <map>
#include <set>

#include "tests/host/mission/missionfixture.h"
#include "world/objects/outpost.h"

using namespace mission_test;

namespace {

struct Sample {
    const char* name;
    int kind;
    bool multiplayer;
    const char* description; // the description file the host reads, or none
    int npcs;                // units of the NPC catalogue on the map
};

class MissionSamples : public MissionTest, public ::testing::WithParamInterface<Sample> {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("scenario.res");
        MountArchive("main.res"); // the NPCs' names
    }
};

} // namespace

TEST_P(MissionSamples, LoadWithoutAWarningIntoWhatTheMapSays) {
    const Sample& s = GetParam();
    CGameServer& h = MakeGame(s.kind);
    npcs.Load(); // the game's catalogue
    Player& self = Self();
    const size_t before = console.lines.size();
    ASSERT_EQ(h.StartMission(s.name), kHostOk);
    // Not a line on the console but the description's, no text to the player.
    std::vector<std::string> expected;
    if (*s.description)
        expected.push_back("Mission description loaded from " + h.BaseDir() + "World\\Mission\\" +
                           s.description);
    EXPECT_EQ(std::vector<std::string>(console.lines.begin() + static_cast<long>(before),
                                       console.lines.end()),
              expected);
    EXPECT_EQ(Texts(1), std::vector<std::string>{});
    EXPECT_EQ(world().multiplayerMission, s.multiplayer);

    // The same map as the file layer gives it.
    const std::string file = s.multiplayer ? s.name : std::string("Scenario\\") + s.name;
    std::unique_ptr<CMapFile> map = ParseMapFile(file.c_str());
    ASSERT_TRUE(map->IsValid());
    EXPECT_EQ(h.description, map->title);

    // The players: one per map player (the single player's human is map player 1), and "Self"
    // beside them in a multiplayer game.
    EXPECT_EQ(world().Players().Count(),
              static_cast<int>(map->players.size()) + (s.multiplayer ? 1 : 0));
    std::map<int, Player*> byNumber;
    PlayerListIter pit;
    for (Player* p = pit.First(world().Players()); p; p = pit.Next())
        if (p != &self || !s.multiplayer)
            byNumber[p->mapPlayerNumber] = p;
    for (size_t i = 0; i < map->players.size(); ++i) {
        Player* p = byNumber[static_cast<int>(i) + 1];
        ASSERT_NE(p, nullptr) << i;
        if (p != &self) {
            EXPECT_EQ(p->name, map->players[i]->Name());
        }
        EXPECT_EQ(p->computerFlag, map->players[i]->flags);
        EXPECT_EQ(p->colour, map->players[i]->colour + 1);
    }

    // The buildings, by number, on their cells with their owners.
    int outposts = 0;
    std::set<std::pair<Player*, int>> computerGroups;
    for (const auto& u : map->units)
        if (map->players[u->owner - 1]->IsComputer())
            computerGroups.insert(
                {byNumber[static_cast<int>(u->owner)], static_cast<int>(u->group)});
    for (const auto& st : map->structures) {
        Building* b = BuildingNumbered(st->number);
        ASSERT_NE(b, nullptr) << st->number;
        EXPECT_EQ(b->kind, st->kind);
        EXPECT_EQ(b->location.X(), st->cellX);
        EXPECT_EQ(b->location.Y(), st->cellY);
        EXPECT_EQ(b->Owner(), byNumber[st->owner]);
    }
    OwnerList<Building>::Iter bit;
    for (Building* b = bit.First(world().Buildings()); b; b = bit.Next())
        outposts += b->IsOutpost();
    EXPECT_EQ(world().Buildings().Count(), static_cast<int>(map->structures.size()) + outposts);
    EXPECT_EQ(outposts, s.multiplayer ? static_cast<int>(computerGroups.size()) : 0);

    // The units, by number, on their cells, with their owners, grouped by owner and number.
    EXPECT_EQ(world().LiveUnits().Count(), static_cast<int>(map->units.size()));
    std::map<std::pair<Player*, int>, UnitGroup*> groups;
    int npcUnits = 0;
    for (const auto& u : map->units) {
        Unit* unit = UnitNumbered(u->number);
        ASSERT_NE(unit, nullptr) << u->number;
        EXPECT_EQ(unit->location.X(), static_cast<int>(u->x >> 8));
        EXPECT_EQ(unit->location.Y(), static_cast<int>(u->y >> 8));
        Player* owner = byNumber[static_cast<int>(u->owner)];
        EXPECT_EQ(unit->Owner(), owner);
        ASSERT_NE(unit->Group(), nullptr);
        UnitGroup*& group = groups[{owner, static_cast<int>(u->group)}];
        if (!group)
            group = unit->Group();
        EXPECT_EQ(unit->Group(), group) << "one group per owner and number";
        EXPECT_NE(unit->typeCode, 0);
        if ((u->flags & 1) != 0) {
            // An NPC of the catalogue: its kind and name are the catalogue's.
            const CNpcRecord* npc = npcs.At(static_cast<int>(u->subtype));
            ASSERT_NE(npc, nullptr) << u->number;
            std::string name;
            const int kind = npc->ChooseName(0, h.missionNumber, &name);
            EXPECT_EQ(unit->kind, tables.FindHumanRowByKind(kind));
            EXPECT_EQ(unit->templateName, name);
            EXPECT_FALSE(name.empty());
            ++npcUnits;
        } else {
            EXPECT_EQ(unit->typeCode & 0xFF, u->type & 0xFF);
        }
    }
    EXPECT_EQ(npcUnits, s.npcs);
    int groupCount = 0;
    for (Player* p = pit.First(world().Players()); p; p = pit.Next())
        groupCount += p->groups.Count();
    EXPECT_EQ(groupCount, static_cast<int>(groups.size()));
    h.EndMission();
}

INSTANTIATE_TEST_SUITE_P(Maps, MissionSamples,
                         ::testing::Values(Sample{"1.tvm", kServerSinglePlayer, false, "1.ini", 0},
                                           Sample{"2.tvm", kServerSinglePlayer, false, "2.ini", 0},
                                           Sample{"3.tvm", kServerSinglePlayer, false, "3.ini", 1},
                                           Sample{"fords.tvm", kServerNetworkPlaying, true,
                                                  "fords.ini", 0},
                                           Sample{"glade.tvm", kServerNetworkPlaying, true, "", 0}),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                             std::string n = info.param.name;
                             return n.substr(0, n.find('.'));
                         });

TEST_F(MissionTest, TheCampaignsMissionsFollowOneAnotherWithTheSamePlayer) {
    ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    MountArchive("scenario.res");
    MountArchive("main.res");
    CGameServer& h = MakeGame(kServerSinglePlayer);
    npcs.Load();
    Player& self = Self();
    const size_t before = console.lines.size();
    for (const char* name : {"1.tvm", "2.tvm", "3.tvm"}) {
        ASSERT_EQ(h.StartMission(name), kHostOk) << name;
        std::unique_ptr<CMapFile> map = ParseMapFile((std::string("Scenario\\") + name).c_str());
        EXPECT_EQ(world().Players().Count(), static_cast<int>(map->players.size())) << name;
        EXPECT_EQ(world().Players().Head(), &self);
        EXPECT_EQ(world().LiveUnits().Count(), static_cast<int>(map->units.size()));
        for (int i = 0; i < 40; ++i)
            h.Tick();
        h.PrepareLocalGame();
        EXPECT_EQ(world().Players().Count(), 1);
    }
    for (size_t i = before; i < console.lines.size(); ++i)
        EXPECT_EQ(console.lines[i].rfind("Mission description loaded from ", 0), 0u)
            << console.lines[i];
    EXPECT_TRUE(Texts(1).empty());
}
