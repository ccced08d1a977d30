// The load driver on maps of the map writer: a map that can't be read changes nothing, the
// players made or reused, the host's flags, the relations by map player number, the neutral
// sides, and the outposts of a multiplayer map's computer groups.
#include <fstream>
#include <map>

#include "tests/host/mission/missionfixture.h"
#include "world/objects/outpost.h"

using namespace mission_test;

namespace {

const std::string kTwoSides = "player \"Hero\" colour=2\nplayer \"Bandits\" colour=5 computer\n";

} // namespace

TEST_F(MissionTest, AMapThatCantBeReadChangesNothing) {
    MakeGame();
    Player& self = Self();
    // No tiles block.
    const MapGeneral g = mapfile_test::General(32, 32);
    MapFileBuilder b;
    b.Add(MapBlockGeneral, EncodeGeneral(g)).Add(MapBlockAltitudes, mapfile_test::Layer(32 * 32));
    b.Add(MapBlockObjects, mapfile_test::Layer(32 * 32));
    WriteBytes("notiles.tvm", b.Bytes());
    EXPECT_EQ(Loader().LoadMap("notiles.tvm"), 1);
    ASSERT_FALSE(console.lines.empty());
    EXPECT_EQ(console.lines.back(), "Map error :Tiles block not found, in notiles.tvm");

    // A map the world's grid can't hold (sides of 16 cells) is refused the same way.
    WriteBytes("small.tvm", mapfile_test::Minimal(mapfile_test::General(16, 16)).Bytes());
    EXPECT_EQ(Loader().LoadMap("small.tvm"), 1);
    EXPECT_EQ(console.lines.back(),
              "Map error :the map is 16 x 16 cells; each side must be 17 to 256, in small.tvm");
    EXPECT_EQ(Loader().LoadMap("missing.tvm"), 1);
    EXPECT_EQ(console.lines.back(), "Map error :File not found, in missing.tvm");

    // Nothing of the world was made, no flag of the host changed.
    EXPECT_EQ(world().Map(), nullptr);
    EXPECT_EQ(host->Ai(), nullptr);
    EXPECT_EQ(world().Players().Count(), 1);
    EXPECT_EQ(world().Players().Head(), &self);
    EXPECT_EQ(host->description, "");
    EXPECT_EQ(host->campaignShop, 1);
    EXPECT_EQ(host->options.skipItems, 0);

    // A mission number puts the name in the scenario folder.
    Loader().SetMissionNumber(4);
    EXPECT_EQ(Loader().LoadMap("4.tvm"), 1);
    EXPECT_EQ(console.lines.back(), "Map error :File not found, in Scenario\\4.tvm");
}

TEST_F(MissionTest, ASinglePlayerMapReusesTheHumanWhoJoinedAsMapPlayerOne) {
    MakeGame();
    Player& self = Self();
    ASSERT_EQ(Load(MapText(32, 1, "title \"Mill\"\n" + kTwoSides + "relation 1 2 1\n")), 0);
    EXPECT_FALSE(world().multiplayerMission);
    EXPECT_EQ(host->options.skipItems, 1);
    EXPECT_EQ(host->campaignShop, 1);
    EXPECT_EQ(host->description, "Mill");
    ASSERT_NE(world().Map(), nullptr);
    EXPECT_EQ(world().Map()->GetWidth(), 32);
    ASSERT_NE(host->Ai(), nullptr);
    EXPECT_EQ(world().Ai(), host->Ai());

    ASSERT_EQ(world().Players().Count(), 2);
    EXPECT_EQ(self.name, "Self") << "he keeps his name";
    EXPECT_EQ(self.mapPlayerNumber, 1);
    EXPECT_EQ(self.colour, 3);
    EXPECT_EQ(self.computerFlag, 0);
    Player* bandits = world().Players().FindByName("Bandits");
    ASSERT_NE(bandits, nullptr);
    EXPECT_EQ(bandits->mapPlayerNumber, 2);
    EXPECT_EQ(bandits->colour, 6);
    EXPECT_TRUE(bandits->IsComputer());

    // Relations: the map's words, and 2 toward itself without one.
    EXPECT_EQ(Ai().Relation(self.id, bandits->id), 1);
    EXPECT_EQ(Ai().Relation(bandits->id, self.id), 0);
    EXPECT_EQ(Ai().Relation(self.id, self.id), 2);
    EXPECT_EQ(Ai().Relation(bandits->id, bandits->id), 2);
}

TEST_F(MissionTest, WithoutAJoinedHumanEveryMapPlayerIsMade) {
    MakeGame();
    ASSERT_EQ(Load(MapText(32, 1, kTwoSides)), 0);
    ASSERT_EQ(world().Players().Count(), 2);
    EXPECT_EQ(world().Players().Head()->name, "Hero");
    EXPECT_EQ(world().Players().Head()->computerFlag, 0);
}

TEST_F(MissionTest, RelationsFollowMapPlayerNumbersWhereIdsDiffer) {
    // In a multiplayer game the map's human sides take ids from 16 and the computer from 1.
    MakeGame(kServerNetwork);
    ASSERT_EQ(Load(MapText(32, 3,
                           "player \"A\"\nplayer \"B\"\nplayer \"M\" computer\n"
                           "relation 1 3 1\nrelation 3 1 1\nrelation 3 2 1\nrelation 1 2 2\n")),
              0);
    EXPECT_TRUE(world().multiplayerMission);
    EXPECT_EQ(host->campaignShop, 0);
    EXPECT_EQ(host->options.skipItems, 0);
    PlayerList& list = world().Players();
    Player* a = list.FindByName("A");
    Player* b = list.FindByName("B");
    Player* m = list.FindByName("M");
    ASSERT_TRUE(a && b && m);
    ASSERT_EQ(a->id, 16);
    ASSERT_EQ(b->id, 17);
    ASSERT_EQ(m->id, 1);
    EXPECT_EQ(Ai().Relation(a->id, m->id), 1);
    EXPECT_EQ(Ai().Relation(m->id, a->id), 1);
    EXPECT_EQ(Ai().Relation(m->id, b->id), 1);
    EXPECT_EQ(Ai().Relation(a->id, b->id), 2);
    EXPECT_EQ(Ai().Relation(b->id, a->id), 0);
    for (Player* p : {a, b, m})
        EXPECT_EQ(Ai().Relation(p->id, p->id), 2);
}

TEST_F(MissionTest, SidesAtPeaceWithSelfInAMultiplayerGameAreNeutral) {
    MakeGame(kServerNetworkPlaying);
    Player& self = AddClient(1, "Self");
    ASSERT_EQ(Load(MapText(32, 2,
                           "player \"North\"\nplayer \"South\"\nplayer \"Monsters\" computer\n"
                           "player \"Town\" computer\nrelation 3 1 1\nrelation 4 1 4\n"
                           "relation 2 1 2\n")),
              0);
    PlayerList& list = world().Players();
    EXPECT_EQ(self.noReward, 0) << "2 toward itself";
    EXPECT_EQ(list.FindByName("Monsters")->noReward, 0) << "an enemy";
    EXPECT_EQ(list.FindByName("Town")->noReward, 0) << "silenced";
    EXPECT_EQ(list.FindByName("South")->noReward, 0) << "an ally";
    EXPECT_EQ(list.FindByName("North")->noReward, 1) << "no relation at all";

    // Without a player named "Self" nobody is marked.
    host.reset();
    MakeGame(kServerNetwork);
    ASSERT_EQ(Load(MapText(32, 2, "player \"North\"\nplayer \"Town\" computer\n")), 0);
    EXPECT_EQ(world().Players().FindByName("Town")->noReward, 0);
}

TEST_F(MissionTest, AComputerGroupOfAMultiplayerMapBecomesAnOutpost) {
    MakeGame(kServerNetwork);
    ASSERT_EQ(Load(MapText(32, 2,
                           "player \"A\"\nplayer \"M\" computer\n"
                           "unit \"Wolf\" 10 10 owner=2 group=4\n"
                           "unit \"Wolf\" 12 10 owner=2 group=4\n"
                           "unit \"Great Wolf\" 10 13 owner=2 group=4\n"
                           "unit \"Wolf\" 20 20 owner=1 group=4\n")),
              0);
    Player* m = world().Players().FindByName("M");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->groups.Count(), 1);
    UnitGroup& group = *m->groups.Head();
    ASSERT_EQ(world().Buildings().Count(), 1) << "the human side's group stays a group";
    Building* b = world().Buildings().Head();
    ASSERT_TRUE(b->IsOutpost());
    auto& outpost = static_cast<Outpost&>(*b);
    EXPECT_EQ(outpost.location.X(), 10);
    EXPECT_EQ(outpost.location.Y(), 11);
    EXPECT_EQ(outpost.Owner(), m);
    EXPECT_NE(outpost.Id(), 0);
    ASSERT_EQ(outpost.production.size(), 3u);
    const int wolf = world().Tables().units.FindByName("Wolf");
    const int greatWolf = world().Tables().units.FindByName("Great Wolf");
    EXPECT_EQ(outpost.production[0].unitRow, wolf);
    EXPECT_EQ(outpost.production[2].unitRow, greatWolf);
    for (const Outpost::Production& p : outpost.production) {
        EXPECT_EQ(p.human, 0);
        EXPECT_EQ(p.count, 1);
        EXPECT_EQ(p.radius, 3) << "the spread";
    }
    EXPECT_EQ(outpost.countdown, outpost.period);
    // The group is the outpost's garrison, holding its ground: while one of it lives the
    // outpost waits.
    EXPECT_EQ(group.tag, outpost.groupTag);
    UnitGroupIter it;
    for (Unit* u = it.First(group.Units()); u; u = it.Next())
        EXPECT_EQ(u->orderCode, kAiHold);
    const int countdown = outpost.countdown;
    outpost.Tick();
    EXPECT_EQ(outpost.countdown, countdown);
    EXPECT_EQ(m->groups.Count(), 1);
}

// The outpost of a computer group bears the group's number, by which the scripts name it, and
// takes the first instant that names the group (as its group or as its second object): that
// instant runs at once and again after every production.
TEST_F(MissionTest, AGroupsOutpostBearsItsNumberAndRunsTheInstantNamingTheGroup) {
    MakeGame(kServerNetwork);
    ASSERT_EQ(Load(MapText(32, 2,
                           "player \"A\"\nplayer \"M\" computer\n"
                           "unit \"Wolf\" 10 10 owner=2 group=5\n"
                           "unit \"Wolf\" 12 10 owner=2 group=5\n"
                           "unit \"Wolf\" 20 20 owner=2 group=6\n"
                           "unit \"Wolf\" 14 20 owner=1 group=3\n"
                           "instant 1 setvar \"Other\" group:3 8 1\n"
                           "instant 2 setvar \"Watch\" group:3 group:6 7 1\n"
                           "instant 3 setvar \"Mark\" group:5 9 1\n"
                           "instant 4 setvar \"Later\" group:5 9 2\n")),
              0);
    std::map<int, Outpost*> outposts;
    OwnerList<Building>::Iter it;
    for (Building* b = it.First(world().Buildings()); b; b = it.Next()) {
        ASSERT_TRUE(b->IsOutpost());
        outposts[b->number] = static_cast<Outpost*>(b);
    }
    ASSERT_EQ(outposts.size(), 2u);
    ASSERT_TRUE(outposts.contains(5) && outposts.contains(6));
    EXPECT_EQ(outposts[5]->instant, 2) << "the first instant naming group 5";
    EXPECT_EQ(outposts[6]->instant, 1) << "group 6 is that instant's second object";
    EXPECT_EQ(Ai().ScriptVariable(9), 1) << "run once, at once";
    EXPECT_EQ(Ai().ScriptVariable(7), 1);
    EXPECT_EQ(Ai().ScriptVariable(8), 0) << "the human side's group makes no outpost";

    // Scripts reach the outpost by the group's number.
    ScriptInstant countdown;
    countdown.type = 31;
    countdown.params[0] = 5;
    countdown.params[1] = 0;
    *Ai().Rules().InstantSlot(10) = countdown;
    Ai().ExecuteInstant(10);
    EXPECT_EQ(outposts[5]->countdown, 0);
    EXPECT_NE(outposts[6]->countdown, 0);

    // Once its garrison is gone the outpost produces the group again, and runs its instant.
    Player* m = world().Players().FindByName("M");
    ASSERT_NE(m, nullptr);
    Ai().SetScriptVariable(9, 0);
    UnitGroup* garrison =
        m->groups.FindIf([&](const UnitGroup& g) { return g.tag == outposts[5]->groupTag; });
    ASSERT_NE(garrison, nullptr);
    for (Unit* u : UnitsOf(*m)) {
        if (u->Group() != garrison)
            continue;
        world().LiveUnits().Remove(u);
        world().Map()->RemoveUnit(*u);
        m->DeleteUnit(*u);
    }
    ASSERT_TRUE(garrison->IsEmpty());
    outposts[5]->Tick();
    EXPECT_EQ(garrison->Count(), 2) << "produced again";
    EXPECT_EQ(Ai().ScriptVariable(9), 1);
}

// A map's computer side friendly to the humans (computer word 2) is played by the computer
// and counts as a human side in the relation table: the sides that come later are its enemies
// as they are the humans'.
TEST_F(MissionTest, AMapsSideFriendlyToTheHumansKeepsItsWord) {
    MakeGame();
    Player& self = Self();
    const std::string path = dir / "mission.ini";
    std::ofstream(path, std::ios::binary)
        << "[Players]\nMission=Wolves\n[Wolves]\nWolf;1;20;20;0;\n";
    Loader().LoadDescription(path);
    ASSERT_EQ(Load(MapText(32, 1,
                           kTwoSides + "player \"Elves\" colour=3 friendly\n"
                                       "relation 1 2 1\nrelation 2 1 1\n")),
              0);
    Loader().PlaceMissionPlayers();
    PlayerList& list = world().Players();
    Player* bandits = list.FindByName("Bandits");
    Player* elves = list.FindByName("Elves");
    Player* wolves = list.FindByName("Wolves");
    ASSERT_TRUE(bandits && elves && wolves);
    EXPECT_EQ(elves->computerFlag, 2);
    EXPECT_TRUE(elves->IsComputer());
    EXPECT_EQ(bandits->computerFlag, 1);
    const RelationTable& t = Ai().Relations();
    // Column 0 of a side's row: 1 for a computer's side, 0 for a human's.
    const auto computerEntry = [&t](const Player* p) {
        return t.cells[static_cast<size_t>(p->id * RelationTable::kSides)];
    };
    EXPECT_TRUE(t.IsPresent(elves->id));
    EXPECT_EQ(computerEntry(elves), 0) << "counted among the humans";
    EXPECT_EQ(computerEntry(bandits), 1);
    EXPECT_EQ(t.Get(wolves->id, elves->id), 1);
    EXPECT_EQ(t.Get(elves->id, wolves->id), 1);
    EXPECT_EQ(t.Get(wolves->id, self.id), 1);
    EXPECT_EQ(t.Get(wolves->id, bandits->id), 0) << "two computer sides";
}
