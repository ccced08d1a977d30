// The map's logic made into the AI's scripts: maps of the map writer loaded by the real mission
// loader, their checks, instants and patterns, the warnings, and a mission played to its end.
#include <gtest/gtest.h>

#include <string>

#include "net/netmsg.h"
#include "tests/host/mission/missionfixture.h"
#include "world/lists/buildinglist.h"
#include "world/map/worldmap.h"
#include "world/objects/outpost.h"

using mission_test::MapText;
using mission_test::MissionTest;

namespace {

// The hero (unit 1) of player 1 at (10, 10), two bandits of player 2 in group 3 at (20, 12)
// and (22, 12).
const std::string kScene = "player \"Hero\" colour=2\nplayer \"Bandits\" colour=5 computer\n"
                           "relation 1 2 1\nrelation 2 1 1\n"
                           "unit \"Wolf\" 10 10 owner=1 number=1\n"
                           "unit \"Wolf\" 20 12 owner=2 group=3 number=2\n"
                           "unit \"Wolf\" 22 12 owner=2 group=3 number=3\n";

} // namespace

TEST_F(MissionTest, InitialisersChecksAndPatternsBecomeScripts) {
    MakeGame();
    Self();
    ASSERT_EQ(Load(MapText(32, 1,
                           kScene + "instant 7 drop \"Start\" 12 13\n"
                                    "instant 8 complete \"Won\"\n"
                                    "instant 9 setvar \"Bad\" unit:77 3 4\n"
                                    "instant 10 fail \"Lost\"\n"
                                    "check 1 init \"One\" 1\n"
                                    "check 2 init \"Five\" 5\n"
                                    "check 3 near \"Hero near\" unit:1 20 20 5\n"
                                    "check 4 alive \"Nobody\" unit:99\n"
                                    "check 5 groupsize \"Bandits\" group:3\n"
                                    "pattern if=3,eq,1 do=8 once\n"
                                    "pattern if=2,gt,1 if=4,eq,1 do=10\n"
                                    "pattern if=5,ge,2 do=9,10\n")),
              0);
    CAiController& ai = Ai();
    const ScriptRules& rules = ai.Rules();
    EXPECT_EQ(ai.ScriptVariable(0), 1);
    EXPECT_EQ(ai.ScriptVariable(1), 5);
    ASSERT_EQ(rules.checks.size(), 2u);
    EXPECT_EQ(rules.checks[0].resultVariable, 2) << "after two initialisers";
    EXPECT_EQ(rules.checks[0].type, 3);
    EXPECT_EQ(rules.checks[0].spareWord, 1u) << "named by one condition";
    EXPECT_EQ(rules.checks[1].resultVariable, 3) << "the failed check takes no variable";
    // Three ordinary instants, one of which failed: the table keeps its slot.
    ASSERT_EQ(rules.instants.size(), 3u);
    EXPECT_EQ(rules.instants[0].type, 4);
    EXPECT_EQ(rules.instants[1].type, 5) << "found through the look-up after the failed one";
    EXPECT_EQ(rules.instants[2].type, 0);
    EXPECT_EQ(Loader().DropLocations(), std::vector<WORD>{13 * 256 + 12});

    // Patterns: the first; the second dropped (it names a failed check); the third without
    // its failed instant.
    ASSERT_EQ(rules.triggers.size(), 2u);
    EXPECT_EQ(rules.triggers[0].number, 0);
    EXPECT_EQ(rules.triggers[0].selfDestruct, 1);
    ASSERT_EQ(rules.triggers[0].conditions.size(), 1u);
    EXPECT_EQ(rules.triggers[0].conditions[0].a, 2);
    EXPECT_EQ(rules.triggers[0].conditions[0].b, 0);
    EXPECT_EQ(rules.triggers[1].number, 2);
    EXPECT_EQ(rules.triggers[1].instants, std::vector<int>{1});

    const std::vector<std::string> texts = Texts(1);
    for (const char* w : {"WARNING! : Can't resolve unit 77.",
                          "WARNING! : Failed to create instant 9 Bad",
                          "WARNING! : Can't resolve unit 99.",
                          "WARNING! : Failed to create check 4 Nobody",
                          "WARNING! : Pattern 1 names unknown check 4.",
                          "WARNING! : Pattern 2 names unknown instant 9."}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), w), texts.end()) << w;
    }
}

TEST_F(MissionTest, SinglePlayerHoldsTheOtherSidesAndTheHeroWinsAtTheFord) {
    MakeGame();
    Self();
    ASSERT_EQ(Load(MapText(32, 1,
                           kScene + "instant 1 complete \"Won\"\n"
                                    "check 1 init \"One\" 1\n"
                                    "check 2 near \"Hero at the ford\" unit:1 20 20 5\n"
                                    "pattern if=2,eq,1 do=1 once\n")),
              0);
    Unit* bandit = UnitNumbered(2);
    ASSERT_NE(bandit, nullptr);
    EXPECT_EQ(bandit->orderCode, kAiHold) << "the computer's groups hold";
    ASSERT_TRUE(bandit->Group()->ai);
    EXPECT_EQ(bandit->Group()->ai->alwaysActive, 0);

    CAiController& ai = Ai();
    ai.RunScripts();
    EXPECT_EQ(ai.Tallies().complete, 0);
    Unit* hero = UnitNumbered(1);
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(world().Map()->TeleportUnit(*hero, 19, 21));
    ai.RunScripts();
    ai.RunScripts();
    EXPECT_EQ(ai.ScriptVariable(1), 1);
    EXPECT_EQ(ai.Tallies().complete, 1) << "the self-destructing pattern fires once";
}

TEST_F(MissionTest, PatternEdgeCases) {
    MakeGame();
    Self();
    // Pattern 0 has no first condition; pattern 1 only an empty first pair and keeps no
    // self-destruct flag; pattern 2 leaves out its condition with a zero check number.
    std::unique_ptr<CMapFile> map = Describe(MapText(32, 1,
                                                     kScene + "instant 1 complete \"Won\"\n"
                                                              "check 1 init \"One\" 1\n"
                                                              "check 2 init \"Two\" 2\n"));
    ASSERT_NE(map, nullptr);
    MapPattern none;
    MapPattern empty;
    empty.words[32] = 1;
    empty.words[38] = 1;
    empty.words[45] = 1;
    MapPattern partial;
    partial.words[32] = 1;
    partial.words[33] = 2;
    partial.words[34] = 0;
    partial.words[35] = 2;
    partial.words[38] = 1;
    partial.words[42] = 3;
    map->patterns = {none, empty, partial};
    WriteMap("test.tvm", *map);
    ASSERT_EQ(Loader().LoadMap("test.tvm"), 0);
    const ScriptRules& rules = Ai().Rules();
    ASSERT_EQ(rules.triggers.size(), 2u);
    EXPECT_EQ(rules.triggers[0].number, 1) << "the skipped pattern still counts";
    EXPECT_TRUE(rules.triggers[0].conditions.empty());
    EXPECT_EQ(rules.triggers[0].selfDestruct, 0);
    EXPECT_EQ(rules.triggers[1].number, 2);
    ASSERT_EQ(rules.triggers[1].conditions.size(), 1u);
    EXPECT_EQ(rules.triggers[1].conditions[0].op, 3);
}

TEST_F(MissionTest, AnOutpostTakesTheGroupsPlace) {
    MakeGame();
    Self();
    ASSERT_EQ(Load(MapText(32, 1,
                           kScene + "instant 1 outpost \"Den\" 18 14 2 30 3\n"
                                    "instant 2 outpost \"Empty den\" 16 16 2 30 8\n")),
              0);
    EXPECT_EQ(UnitNumbered(2), nullptr) << "the group's units left the world";
    EXPECT_EQ(UnitNumbered(3), nullptr);
    Player* bandits = world().Players().FindByName("Bandits");
    ASSERT_NE(bandits, nullptr);
    EXPECT_EQ(bandits->groups.Count(), 0);
    std::vector<Outpost*> outposts;
    BuildingList::Iter it;
    for (Building* b = it.First(world().Buildings()); b; b = it.Next())
        if (auto* o = dynamic_cast<Outpost*>(b))
            outposts.push_back(o);
    ASSERT_EQ(outposts.size(), 2u);
    EXPECT_EQ(outposts[0]->number, 3);
    EXPECT_EQ(outposts[0]->Owner(), bandits);
    EXPECT_EQ(outposts[0]->period, 30);
    ASSERT_EQ(outposts[0]->production.size(), 1u);
    EXPECT_EQ(outposts[0]->production[0].count, 2);
    EXPECT_EQ(outposts[1]->number, 8);
    EXPECT_TRUE(outposts[1]->production.empty()) << "no group of that number";
    EXPECT_TRUE(Ai().Rules().instants.empty());
}

// Unit values above 10000 name the hero's party beside the hero the single player has when the
// map loads, and the premade characters by their rows; in a multiplayer game nobody.
TEST_F(MissionTest, HeroReferencesFindTheHerosPartyAndThePremadeCharacters) {
    CGameServer& h = MakeGame();
    Player& self = Self();
    // Party member 1 (catalogue entry 22): a mage of face 7, of either sex.
    CNpcRecord mage;
    mage.number = 22;
    mage.conditions = "Mage Face";
    mage.face = 7;
    npcs.Set(mage);
    // A male fighter of face 3.
    Unit* hero = h.CreatePremadeHero(self, 25, 25, 25, 25, 1, 3);
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(Load(MapText(32, 1,
                           "player \"Hero\" colour=2\nplayer \"Bandits\" colour=5 computer\n"
                           "unit \"PC_Delia\" 12 12 owner=2 face=7 number=5\n"
                           "unit \"PC_Corvin\" 14 14 owner=1 face=7 number=6\n"
                           "unit \"PC_Corvin\" 16 14 owner=1 face=2 number=7\n"
                           "check 1 alive \"Hero\" unit:10001\n"
                           "check 2 alive \"Mage friend\" unit:10002\n"
                           "check 3 alive \"Aldric\" unit:11001\n"
                           "check 4 alive \"Delia\" unit:11004\n"
                           "check 5 alive \"No third\" unit:10003\n"
                           "check 6 alive \"No Edwin\" unit:11005\n"
                           "check 7 alive \"Past the table\" unit:11009\n")),
              0);
    const std::vector<ScriptCheck>& checks = Ai().Rules().checks;
    ASSERT_EQ(checks.size(), 4u);
    EXPECT_EQ(checks[0].refs.unit.Get(), hero);
    EXPECT_EQ(checks[1].refs.unit.Get(), UnitNumbered(6)) << "the player's own unit first";
    EXPECT_EQ(checks[2].refs.unit.Get(), hero) << "made from the premade row";
    EXPECT_EQ(checks[3].refs.unit.Get(), UnitNumbered(5)) << "among the living units";
    const std::vector<std::string> texts = WarningTexts(1);
    for (const char* w : {"Can't resolve hero 10003.", "Failed to create check 5 No third",
                          "Can't resolve hero 11005.", "Can't resolve hero 11009."})
        EXPECT_NE(std::find(texts.begin(), texts.end(), w), texts.end()) << w;
    h.EndMission();
}

// The hero's own reference (10001, the hero's looks) is the hero, also where a companion who
// joined the party has the same looks and stands before it in the player's units (as after a
// load).
TEST_F(MissionTest, TheHerosReferenceIsTheHeroBesideACompanionOfItsLooks) {
    CGameServer& h = MakeGame();
    Player& self = Self();
    // A male fighter of face 3, and a companion who joined as a male fighter of face 3.
    Unit* hero = h.CreatePremadeHero(self, 25, 25, 25, 25, 1, 3);
    ASSERT_NE(hero, nullptr);
    Unit* companion = h.CreateUnitByName("PC_Aldric", *hero, 1);
    ASSERT_NE(companion, nullptr);
    companion->templateName = "Aldric";
    companion->level = hero->level;
    ASSERT_TRUE(self.units.Remove(hero));
    self.units.Add(*hero);
    ASSERT_EQ(self.units.Head(), companion);
    ASSERT_EQ(Load(MapText(32, 1,
                           "player \"Hero\" colour=2\nplayer \"Bandits\" colour=5 computer\n"
                           "check 1 alive \"Hero\" unit:10001\n")),
              0);
    const std::vector<ScriptCheck>& checks = Ai().Rules().checks;
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].refs.unit.Get(), hero);
    h.EndMission();
}

TEST_F(MissionTest, HeroReferencesResolveToNobodyInAMultiplayerGame) {
    MakeGame(kServerNetworkPlaying);
    ASSERT_EQ(Load(MapText(32, 2,
                           "player \"Red\" colour=2\nplayer \"Blue\" colour=5\n"
                           "unit \"PC_Aldric\" 12 12 owner=1 number=5\n"
                           "check 1 alive \"Aldric\" unit:11001\n")),
              0);
    EXPECT_TRUE(Ai().Rules().checks.empty());
    EXPECT_TRUE(Posted("WARNING! : Can't resolve hero 11001."));
}

// The scripts' group orders 1, 4 and 5 are the clients' orders 23 (hold), 22 (move) and 26
// (swarm): two like groups of the player's, ten rows apart, one ordered by an instant of the
// map's logic, the other by the client, end in the same state ten rows apart.
namespace {

struct OrderPair {
    int scriptOrder;
    BYTE clientOrder;
};

class ScriptGroupOrders : public MissionTest, public ::testing::WithParamInterface<OrderPair> {};

} // namespace

TEST_P(ScriptGroupOrders, AreTheClientsOrders) {
    const OrderPair c = GetParam();
    CGameServer& h = MakeGame();
    Player& self = Self();
    const std::string p2 = c.scriptOrder == 1 ? "0 0" : "20 12";
    ASSERT_EQ(Load(MapText(40, 1,
                           "player \"Hero\" colour=2\nplayer \"Bandits\" colour=5 computer\n"
                           "unit \"Wolf\" 10 10 owner=1 group=4 number=1\n"
                           "unit \"Wolf\" 12 11 owner=1 group=4 number=2\n"
                           "unit \"Wolf\" 10 20 owner=1 group=5 number=3\n"
                           "unit \"Wolf\" 12 21 owner=1 group=5 number=4\n"
                           "instant 1 order \"Go\" group:4 " +
                               std::to_string(c.scriptOrder) + " " + p2 + "\n")),
              0);
    Ai().ExecuteInstant(0);
    CMsgUnitOrder order;
    order.type = c.clientOrder;
    order.subKind = 1;
    order.sender = self.id;
    order.cellX = 20;
    order.cellY = 22;
    order.AddUnit(UnitNumbered(3)->Id());
    order.AddUnit(UnitNumbered(4)->Id());
    h.DispatchClientMessage(order);

    // A cell ten rows up for the client's group.
    auto up = [](WORD cell, int rows) { return cell == 0 ? 0 : cell - rows * 256; };
    auto state = [&](int number, int rows) {
        const Unit& u = *UnitNumbered(number);
        const GroupAiState& g = *u.Group()->ai;
        return std::vector<int>{
            u.orderCode,     u.ai->task,  up(u.ai->taskCell, rows),   up(u.ai->homeCell, rows),
            u.ai->orderDone, g.groupMode, up(g.groupTargetCell, rows)};
    };
    EXPECT_EQ(state(1, 0), state(3, 10));
    EXPECT_EQ(state(2, 0), state(4, 10));
    h.EndMission();
}

INSTANTIATE_TEST_SUITE_P(HoldMoveSwarm, ScriptGroupOrders,
                         ::testing::Values(OrderPair{1, 23}, OrderPair{4, 22}, OrderPair{5, 26}),
                         [](const ::testing::TestParamInfo<OrderPair>& info) {
                             return "Order" + std::to_string(info.param.scriptOrder);
                         });

// Map numbers name the map's players and their groups: not the client's player of a
// multiplayer game (whose number is 1 until a map makes it another) nor its hero's group
// (number 0), when the mission starts and when a saved game makes its rules again.
TEST_F(MissionTest, MapNumbersNameTheMapsPlayersAndGroupsNotAClients) {
    CGameServer& h = MakeGame(kServerNetworkPlaying);
    Player& self = Self();
    ASSERT_NE(h.CreatePremadeHero(self, 25, 25, 25, 25, 1, 1), nullptr);
    ASSERT_EQ(self.groups.Count(), 1);
    ASSERT_EQ(self.groups.Head()->tag, 0);
    std::unique_ptr<CMapFile> map = Describe(MapText(32, 2,
                                                     "player \"North\"\n"
                                                     "player \"Wild\" computer\n"
                                                     "unit \"Wolf\" 10 10 owner=1\n"
                                                     "unit \"Wolf\" 20 20 owner=2 group=1\n"
                                                     "instant 1 money \"Pay\" player:1 50\n"
                                                     "check 1 groupsize \"Guards\" group:0\n"
                                                     "check 2 playerunits \"Wild\" player:2\n"));
    ASSERT_NE(map, nullptr);
    WriteMap("test.tvm", *map);
    ASSERT_EQ(h.StartMission("test.tvm"), kHostOk);

    const auto expectTheMaps = [this] {
        Player* north = world().Players().FindByName("North");
        Player* wild = world().Players().FindByName("Wild");
        ASSERT_TRUE(north && wild);
        ASSERT_EQ(north->groups.Count(), 1);
        const ScriptRules& rules = Ai().Rules();
        ASSERT_EQ(rules.instants.size(), 1u);
        EXPECT_EQ(rules.instants[0].refs.player.Get(), north);
        ASSERT_EQ(rules.checks.size(), 2u);
        EXPECT_EQ(rules.checks[0].refs.group.Get(), north->groups.Head());
        EXPECT_EQ(rules.checks[1].refs.player.Get(), wild);
    };
    {
        SCOPED_TRACE("started");
        expectTheMaps();
    }
    const std::string file = dir / "game.sav";
    ASSERT_EQ(h.SaveGame(file), 0);
    ASSERT_EQ(h.LoadGame(file), 0);
    {
        SCOPED_TRACE("loaded");
        expectTheMaps();
    }
    h.EndMission();
}
