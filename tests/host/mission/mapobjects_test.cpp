// Buildings and units from the map: shops and hit points of buildings, owners and groups of
// units, the record's values over the table's, difficulty, humans of every kind, NPCs of the
// catalogue (whose prices the host's taverns take too), and records that can't be used, each
// left out with its warning.
#include "tests/host/mission/missionfixture.h"
#include "world/objects/human.h"
#include "world/objects/tavern.h"
#include "world/staticdata/columns.h"

using namespace mission_test;

namespace {

// Prefixed to the map bodies so that owner=1 is "Hero" and owner=2 is the computer side "Wolves".
// Map players are numbered from 1 in the order of their lines, so a test that adds a "player" line
// after these gets number 3.
const std::string kSides = "player \"Hero\"\nplayer \"Wolves\" computer\n";

} // namespace

// Buildings are found again by the record's number, not by Id(), which the world gives out itself.
// The value word means different things by kind: a price limit for the shop, a share of hit points
// for the house and the tower.
TEST_F(MissionTest, StructuresBecomeShopsAndBuildingsOfTheirOwners) {
    MakeGame();
    Self();
    // MakeGame must come first, since Load goes through the host's own loader. Map player 3 is
    // left undeclared on purpose.
    ASSERT_EQ(Load(MapText(40, 1,
                           kSides + "structure \"Shop\" 20 20 owner=1 value=3 number=7\n"
                                    "structure \"House\" 12 12 owner=2 value=0 number=8\n"
                                    "structure \"Tower\" 30 12 owner=3 value=1 number=9\n")),
              0);
    ASSERT_EQ(world().Buildings().Count(), 3);
    Building* shop = BuildingNumbered(7);
    ASSERT_NE(shop, nullptr);
    // This has to hold before the static_cast below, which checks nothing itself.
    ASSERT_TRUE(shop->IsKindOf(Shop::Class));
    // The shop's value word counts thousands: 3 x 1000 = 3000.
    EXPECT_EQ(static_cast<Shop*>(shop)->MaxPrice(), 3000);
    // In a single-player game, map player 1 is the client's own player, the head of the list.
    EXPECT_EQ(shop->Owner(), world().Players().Head());
    EXPECT_NE(shop->Id(), 0);
    EXPECT_EQ(world().Map()->BuildingAt(20, 20), shop);

    Building* house = BuildingNumbered(8);
    ASSERT_NE(house, nullptr);
    EXPECT_EQ(house->hitPoints, 0) << "a value word of 0";
    EXPECT_EQ(house->Owner(), world().Players().FindByName("Wolves"));
    Building* tower = BuildingNumbered(9);
    ASSERT_NE(tower, nullptr);
    // A value word of 1 gives full hit points. The next check rules out that both sides are merely
    // 0.
    EXPECT_EQ(tower->hitPoints, tower->maxHitPoints);
    EXPECT_GT(tower->hitPoints, 0);
    // An unknown owner doesn't cost the building its place: it stands with no owner, and a warning
    // goes to the console. A unit in the same position is left out altogether.
    EXPECT_EQ(tower->Owner(), nullptr) << "map player 3 does not exist";
    EXPECT_TRUE(Posted(CMissionLoader::kBuildingOwnerWarning));
}

TEST_F(MissionTest, BuildingsOffTheMapOrOnAnotherAreLeftOutWithAWarning) {
    MakeGame();
    Self();
    // Described but not loaded yet, so that the records can be given cells below that differ from
    // the text before the map is written.
    std::unique_ptr<CMapFile> map =
        Describe(MapText(32, 1,
                         kSides + "structure \"House\" 12 12 number=1\n"
                                  "structure \"House\" 12 12 number=2\n"
                                  "structure \"House\" 14 20 number=3\n"
                                  "structure \"House\" 16 20 number=4\n"
                                  "structure \"House\" 18 20 number=5\n"));
    ASSERT_NE(map, nullptr);
    // The vector counts from 0 and the buildings from 1, so structures[2] is building 3. Building
    // 2 needs no change: building 1 already holds its cells, and the earlier record wins.
    map->structures[2]->cellX = 300; // far off the map
    map->structures[3]->cellX = 4;   // in the border
    map->structures[4]->cellX = 23;  // its footprint reaches past the playable cells
    WriteMap("test.tvm", *map);
    ASSERT_EQ(Loader().LoadMap("test.tvm"), 0);
    EXPECT_NE(BuildingNumbered(1), nullptr);
    EXPECT_EQ(world().Buildings().Count(), 1);
    // Texts takes what has arrived since its last call, so it is called once and the result kept.
    // Comparing the whole list also proves the order of the warnings and that nothing else was
    // sent.
    const std::vector<std::string> texts = Texts(1);
    const std::vector<std::string> expected = {
        "WARNING! : " + CMissionLoader::BuildingPlaceWarning(2, 12, 12),
        "WARNING! : " + CMissionLoader::BuildingPlaceWarning(3, 300, 20),
        "WARNING! : " + CMissionLoader::BuildingPlaceWarning(4, 4, 20),
        "WARNING! : " + CMissionLoader::BuildingPlaceWarning(5, 23, 20),
    };
    EXPECT_EQ(texts, expected);
}

// A group is identified by owner and group number together, so the same number under two owners
// makes two groups. The unit lines carry no number of their own: they count from 1 in the order
// written.
TEST_F(MissionTest, UnitsJoinTheGroupOfTheirOwnerAndNumber) {
    MakeGame();
    Self();
    ASSERT_EQ(Load(MapText(40, 1,
                           kSides + "player \"Bats\" computer\n"
                                    "unit \"Wolf\" 12 12 owner=2\n"
                                    "unit \"Wolf\" 14 12 owner=2\n"
                                    "unit \"Wolf\" 16 12 owner=3\n"
                                    "unit \"Wolf\" 18 12 owner=2 group=5\n")),
              0);
    Player* wolves = world().Players().FindByName("Wolves");
    Player* bats = world().Players().FindByName("Bats");
    ASSERT_TRUE(wolves && bats);
    // Group 0 holds units 1 and 2, and group 5 holds unit 4.
    EXPECT_EQ(wolves->groups.Count(), 2);
    EXPECT_EQ(bats->groups.Count(), 1);
    Unit* first = UnitNumbered(1);
    Unit* second = UnitNumbered(2);
    Unit* third = UnitNumbered(3);
    Unit* fourth = UnitNumbered(4);
    ASSERT_TRUE(first && second && third && fourth);
    EXPECT_EQ(first->Group(), second->Group()) << "group 0 of one owner";
    EXPECT_NE(first->Group(), third->Group()) << "group 0 of another owner";
    EXPECT_EQ(first->Group()->tag, 0);
    EXPECT_EQ(fourth->Group()->tag, 5);
    EXPECT_EQ(third->Owner(), bats);
    EXPECT_EQ(first->Owner(), wolves);
    EXPECT_EQ(first->location.X(), 12);
    EXPECT_EQ(first->location.Y(), 12);
    // The map's cell must point back at the unit, not just the unit's location at the cell.
    EXPECT_EQ(world().Map()->UnitAt(PackCell(12, 12)), first);
    EXPECT_NE(first->Id(), 0);
    EXPECT_EQ(world().LiveUnits().Count(), 4);
    // Units 1, 2 and 4; the fourth live unit belongs to the Bats.
    EXPECT_EQ(UnitsOf(*wolves).size(), 3u);
}

TEST_F(MissionTest, TheRecordsValuesReplaceTheTablesWhereGiven) {
    MakeGame();
    Self();
    ASSERT_EQ(Load(MapText(40, 1,
                           kSides + "unit \"Wolf\" 12 12 owner=2\n"
                                    "unit \"Wolf\" 14 12 owner=2 hp=11 mana=3 body=40 mind=41 "
                                    "spirit=42 reaction=43 defence=30 absorption=5\n")),
              0);
    // The expected values come from the table row itself, so the test doesn't depend on the sample
    // data's numbers.
    const UnitLine& row = world().Tables().units[world().Tables().units.FindByName("Wolf")];
    Unit* plain = UnitNumbered(1);
    Unit* given = UnitNumbered(2);
    ASSERT_TRUE(plain && given);
    // Hit points -1 and body 0 keep the table's.
    EXPECT_EQ(plain->hitPoints, row.Value(UnitColumn::MaxHitPoints));
    EXPECT_EQ(plain->body, row.Value(UnitColumn::Body));
    EXPECT_EQ(plain->defence.defence, row.Value(UnitColumn::Defence));

    EXPECT_EQ(given->hitPoints, 11);
    EXPECT_EQ(given->mana, 3);
    EXPECT_EQ(given->body, 40);
    EXPECT_EQ(given->mind, 41);
    EXPECT_EQ(given->spirit, 42);
    EXPECT_EQ(given->reaction, 43);
    EXPECT_EQ(given->defence.defence, 30);
    EXPECT_EQ(given->defence.absorption, 5);
}

TEST_F(MissionTest, CreaturesAreScaledByDifficultyInSinglePlayerGamesOnly) {
    // One game per row: the difficulty set, the hit points expected from a base of 100, and the
    // bonus expected on both attack and defence. Difficulty 1 leaves 66 of 100 and difficulty 3
    // gives 150 with 50 on top; 7 acts as 3 does. In network games the table's values stand at
    // both difficulties tried.
    struct Case {
        int kind;
        int difficulty;
        int hitPoints;
        int attackBonus;
    } cases[] = {
        {kServerSinglePlayer, 1, 66, 0},   {kServerSinglePlayer, 2, 100, 0},
        {kServerSinglePlayer, 3, 150, 50}, {kServerSinglePlayer, 7, 150, 50},
        {kServerNetwork, 1, 100, 0},       {kServerNetwork, 3, 100, 0},
    };
    for (const Case& c : cases) {
        // The old host has to go first: assigning the new one would destroy it only after the new
        // one was built on the same driver and tables.
        host.reset();
        MakeGame(c.kind);
        // The wolf of these tables has 100 hit points.
        UnitLine& wolf = tables.units[tables.units.FindByName("Wolf")];
        // Columns are numbered from 1 while the values array starts at 0, hence the - 1. The host
        // works on these same tables, so the change must be made before Load creates the wolf.
        wolf.values[UnitColumn::MaxHitPoints - 1] = 100;
        // Set before Load, because the scaling is done while units are placed.
        host->difficulty = c.difficulty;
        ASSERT_EQ(Load(MapText(40, c.kind == kServerNetwork ? 2 : 1,
                               kSides + "unit \"Wolf\" 12 12 owner=2\n"
                                        "unit \"Militia\" 14 12 owner=2\n")),
                  0);
        Unit* unit = UnitNumbered(1);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->maxHitPoints, c.hitPoints) << c.kind << " " << c.difficulty;
        EXPECT_EQ(unit->hitPoints, c.hitPoints);
        EXPECT_EQ(unit->damage.attack, wolf.Value(UnitColumn::Attack) + c.attackBonus);
        EXPECT_EQ(unit->defence.defence, wolf.Value(UnitColumn::Defence) + c.attackBonus);
        // Humans are never scaled.
        Unit* militia = UnitNumbered(2);
        ASSERT_NE(militia, nullptr);
        // Built straight from its row, on no map and past the loader, as the unscaled measure.
        const Human plain(world(), CLocation(0, 0, nullptr), "Militia");
        EXPECT_EQ(militia->maxHitPoints, plain.maxHitPoints);
    }
}

TEST_F(MissionTest, HumansOfEveryKindAreHumansWithTheirFaces) {
    MakeGame();
    Self();
    ASSERT_EQ(Load(MapText(40, 1,
                           kSides + "unit \"Militia\" 12 12 owner=2 face=5 flags=4\n"
                                    "unit \"Guard\" 14 12 owner=2 face=7\n"
                                    "unit \"Archer\" 16 12 owner=2 flags=128\n")),
              0);
    Unit* militia = UnitNumbered(1);
    Unit* guard = UnitNumbered(2);
    Unit* archer = UnitNumbered(3);
    ASSERT_TRUE(militia && guard && archer);
    for (Unit* u : {militia, guard, archer}) {
        EXPECT_TRUE(u->IsHumanoid());
        EXPECT_TRUE(u->IsKindOf(Human::Class));
    }
    EXPECT_EQ(guard->typeCode, 38) << "a humans kind above 27";
    // The level field packs two things: 5 | 0x80 = 133.
    EXPECT_EQ(militia->level, 5 | 0x80) << "face 5, bit 7 from flag 4";
    EXPECT_EQ(guard->level, 7);
    EXPECT_EQ(archer->weapon, nullptr) << "flag bit 7: made without its row's equipment";
    EXPECT_EQ(guard->kind, tables.humans.FindByName("Guard"));
}

TEST_F(MissionTest, AnNpcOfTheCatalogueIsMadeWithItsKindAndName) {
    CNpcRecord berin;
    berin.number = 3;
    // The word "Hero" here is what the hero and diary checks below rest on.
    berin.conditions = "Human Hero";
    berin.kindRow = 17; // the guard's kind
    npcs.Set(berin);
    // Names go by position, NPC n taking the nth: "Berin" is third, so NPC 3.
    npcs.SetNames({"Old Tomas", "Marta", "Berin"});
    MakeGame();
    Self();
    // With flag 1 the face is the NPC's number, and the catalogue's kind replaces the Militia
    // written in the record.
    ASSERT_EQ(Load(MapText(40, 1,
                           kSides + "unit \"Militia\" 12 12 owner=2 flags=1 face=3\n"
                                    "unit \"Militia\" 14 12 owner=2 flags=1 face=9\n")),
              0);
    Unit* npc = UnitNumbered(1);
    ASSERT_NE(npc, nullptr);
    EXPECT_EQ(npc->templateName, "Berin");
    EXPECT_EQ(npc->kind, tables.FindHumanRowByKind(17));
    EXPECT_TRUE(IsHumanKind(npc->typeCode)) << "made as a hero";
    EXPECT_NE(static_cast<Human*>(npc)->diary, nullptr);
    // NPC 9 is not in the catalogue.
    EXPECT_EQ(UnitNumbered(2), nullptr);
    // The warning names the unit, 2, and not the missing NPC, 9.
    EXPECT_EQ(Texts(1),
              std::vector<std::string>{"WARNING! : " + CMissionLoader::InvalidUnitWarning(2)});
}

TEST_F(MissionTest, TheHostsTavernsHireAtTheCataloguesPrices) {
    for (int n : {1, 3}) {
        CNpcRecord npc;
        npc.number = n;
        npc.conditions = "Human";
        // priceA comes back as the base price and priceB as the price per unit: 300 and 30 for NPC
        // 3.
        npc.priceA = 100 * n;
        npc.priceB = 10 * n;
        npcs.Set(npc);
    }
    MakeGame();
    Player& self = Self();
    ASSERT_EQ(Load(MapText(40, 1, kSides)), 0);
    EXPECT_EQ(host->NpcPricesOf(3).base, 300);
    EXPECT_EQ(host->NpcPricesOf(3).perUnit, 30);
    EXPECT_EQ(host->NpcPricesOf(2).base, 0) << "no NPC 2";

    auto made = std::make_unique<Tavern>(world(), CLocation(20, 20, world().Map()));
    // The reference stays good after the move below, which hands over ownership without moving the
    // tavern itself.
    Tavern& tavern = *made;
    ASSERT_NE(world().Buildings().AddWithNewId(std::move(made)), 0);
    self.money = 10000;
    tavern.ShowOffer(CLocation(21, 22, world().Map()), self, 35);
    // (1 x 10 + 100) x 10 for a catapult, (2 x 30 + 300) x 10 for two of NPC 3.
    ASSERT_TRUE(tavern.Hire(self, {35, 1, 0, 2}));
    // 1100 for the catapult and 3600 for the pair make 4700.
    EXPECT_EQ(self.money, 10000 - 4700);
}

TEST_F(MissionTest, WithoutACatalogueOfItsOwnTheHostReadsTheProgramsOnce) {
    // This catalogue is shared by the whole program, so it is emptied here and again at the end to
    // keep tests independent of each other.
    TheNpcCatalogue().Clear();
    HostSetup setup;
    setup.driver = &driver;
    setup.console = &console;
    setup.tables = &tables;
    // Built by hand because MakeGame would pass the test's own catalogue; setup.npcs stays unset
    // here.
    host = std::make_unique<CGameServer>(GameHostSetup(setup));
    ASSERT_EQ(host->Init(kServerSinglePlayer), kHostOk);
    // The test's file system has no "scenario\npc.reg".
    EXPECT_EQ(host->NpcPricesOf(2).base, 0);
    EXPECT_EQ(host->NpcPricesOf(2).perUnit, 0);
    EXPECT_EQ(host->NpcNameOf(2), "");
    EXPECT_EQ(&host->Npcs(), &TheNpcCatalogue());
    // Several prices and names were asked for above, yet the failed read is reported just once.
    EXPECT_EQ(std::count_if(console.lines.begin(), console.lines.end(),
                            [](const std::string& line) {
                                return line.rfind("NPC catalogue not loaded: ", 0) == 0;
                            }),
              1);

    // With the game's files it is the sample catalogue.
    host.reset();
    // The file system dropped here is the one over the test's maps folder; the fixture still holds
    // the original and puts it back in TearDown.
    ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    MountArchive("scenario.res");
    MountArchive("main.res"); // the names
    // A new host reads again, even though the previous one found nothing.
    host = std::make_unique<CGameServer>(GameHostSetup(setup));
    ASSERT_EQ(host->Init(kServerSinglePlayer), kHostOk);
    EXPECT_EQ(host->NpcPricesOf(2).base, 60);
    EXPECT_EQ(host->NpcPricesOf(2).perUnit, 10);
    // Its names: line n - 1 of the NPC names for NPC n.
    EXPECT_EQ(host->NpcNameOf(3), "Berin");
    EXPECT_EQ(host->NpcNameOf(5), "Grom's men");
    EXPECT_EQ(host->NpcNameOf(34), "") << "no NPC 34";
    TheNpcCatalogue().Clear();
}

TEST_F(MissionTest, UnitsThatCantBeMadeOrPlacedAreLeftOutWithTheirWarnings) {
    MakeGame();
    Self();
    std::unique_ptr<CMapFile> map = Describe(MapText(40, 1,
                                                     kSides + "ground water rect 20 20 24 24\n"
                                                              "unit \"Wolf\" 12 12 owner=2\n"
                                                              "unit \"Wolf\" 22 22 owner=2\n"
                                                              "unit \"Wolf\" 14 12 owner=2\n"
                                                              "unit \"Wolf\" 16 12 owner=2\n"
                                                              "unit \"Wolf\" 18 12 owner=2\n"
                                                              "unit \"Wolf\" 12 12 owner=2\n"));
    ASSERT_NE(map, nullptr);
    map->units[2]->owner = 9;           // no such map player
    // Unit positions are in 256ths of a cell, with 128 as the middle: 200 * 256 + 128 = 51328,
    // which is cell 200.
    map->units[3]->x = 200 * 256 + 128; // off the map
    map->units[4]->type = 99;           // no such kind
    WriteMap("test.tvm", *map);
    ASSERT_EQ(Loader().LoadMap("test.tvm"), 0);
    EXPECT_NE(UnitNumbered(1), nullptr);
    for (int n = 2; n <= 6; ++n)
        EXPECT_EQ(UnitNumbered(n), nullptr) << n;
    EXPECT_EQ(world().LiveUnits().Count(), 1);
    // One warning per refused unit, in the order of the records. UnitOwnerWarning takes the owner
    // before the unit, the place warnings take the unit first.
    const std::vector<std::string> expected = {
        "WARNING! : " + CMissionLoader::UnitPlaceWarning(2, 22, 22), // water
        "WARNING! : " + CMissionLoader::UnitOwnerWarning(9, 3),
        "WARNING! : " + CMissionLoader::UnitPlaceWarning(4, 200, 12),
        "WARNING! : " + CMissionLoader::InvalidUnitWarning(5),
        "WARNING! : " + CMissionLoader::UnitPlaceWarning(6, 12, 12), // taken
    };
    EXPECT_EQ(Texts(1), expected);
    // The list above builds its texts with the loader's own functions, so only this literal pins
    // the wording.
    EXPECT_EQ(CMissionLoader::UnitPlaceWarning(2, 22, 22),
              "Can't place unit 2 during loading on the tile(22, 22).");
}

TEST_F(MissionTest, ComputerSidesPlaceNoUnitsWhileTheHostSkipsThem) {
    MakeGame();
    Self();
    // Must be set before Load. It holds back the computer side's unit only: unit 2 belongs to map
    // player 1, the human, and is still placed.
    host->options.skipPlayers = 1;
    ASSERT_EQ(
        Load(MapText(40, 1, kSides + "unit \"Wolf\" 12 12 owner=2\nunit \"Wolf\" 14 12 owner=1\n")),
        0);
    EXPECT_EQ(UnitNumbered(1), nullptr);
    EXPECT_NE(UnitNumbered(2), nullptr);
    EXPECT_TRUE(Texts(1).empty()) << "silently";
}
