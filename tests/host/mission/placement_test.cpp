// The description's objects placed after the map: computer players and their groups with
// anchors, indices, friendliness and standing orders; outposts; listed items; random sacks from
// a scripted generator. Rows that can't be used are warned about and place nothing.
#include <fstream>

#include "tests/host/mission/missionfixture.h"
#include "world/lists/itemlist.h"
#include "world/objects/outpost.h"
#include "world/objects/sack.h"

using namespace mission_test;
using world_test::DrawScript;

namespace {

// Checks what the mission loader puts into the world from a description. A test passes the
// description text to Start, which writes it to a file, loads it and then loads a plain map. It
// then calls one of the loader's placement methods and compares the world's players, groups,
// buildings or sacks, and the warnings, with what the rows asked for. Start has to come before the
// placement call. Scripted generators are locals of a test body, so the world's random source is
// set back to null once they are done with.
class Placement : public MissionTest {
protected:
    void SetUp() override {
        // The order matters: the base fixture first, then the game, then the game's own player,
        // kept for the tests that bring in a hero.
        MissionTest::SetUp();
        MakeGame();
        self = &Self();
    }
    void TearDown() override {
        // A test that stops at a failed assertion skips its own reset, so the source is cleared
        // here too, before the base fixture takes the host down.
        if (host)
            world().Rng().SetSource(nullptr);
        MissionTest::TearDown();
    }
    // The description of the text, then a plain map of the size.
    void Start(const std::string& description, int size = 64) {
        const std::string path = dir / "mission.ini";
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the loader reads it. A second Start in one test overwrites the file.
        std::ofstream(path, std::ios::binary) << description;
        Loader().LoadDescription(path);
        ASSERT_EQ(Load(MapText(size, 1, "player \"Hero\"\n")), 0);
        // Drops what loading printed, so that a later look at the console sees the placement's
        // output alone.
        console.lines.clear();
    }
    std::vector<UnitGroup*> GroupsOf(Player& p) {
        std::vector<UnitGroup*> out;
        GroupListIter it;
        // Keeps the list's order, which the tests rely on when they pick a group by index.
        for (UnitGroup* g = it.First(p.groups); g; g = it.Next())
            out.push_back(g);
        return out;
    }
    std::vector<Unit*> Members(UnitGroup& g) {
        std::vector<Unit*> out;
        UnitGroupIter it;
        for (Unit* u = it.First(g.Units()); u; u = it.Next())
            out.push_back(u);
        return out;
    }
    Player& Named(const std::string& name) {
        Player* p = world().Players().FindByName(name);
        EXPECT_NE(p, nullptr) << name;
        return *p;
    }
    std::vector<Outpost*> Outposts() {
        std::vector<Outpost*> out;
        OwnerList<Building>::Iter it;
        // The world's list holds buildings of every kind, and the cast checks nothing itself, so
        // IsOutpost has to be asked first.
        for (Building* b = it.First(world().Buildings()); b; b = it.Next())
            if (b->IsOutpost())
                out.push_back(static_cast<Outpost*>(b));
        return out;
    }
    Sack* SackAt(int x, int y) { return world().Sacks().SackAt(CLocation(x, y, world().Map())); }

    Player* self = nullptr;
};

} // namespace

TEST_F(Placement, RowsWithoutACellArePlacedNearTheFirstRowsAnchor) {
    // A row reads name, count, x, y, radius. An x of -1 gives no cell, so the three wolves of the
    // second row gather round 30, 40, although their own radius is 0.
    Start("[Players]\nMission=Orcs\n[Orcs]\nWolf;1;30;40;5;\nWolf;3;-1;0;0;\n");
    Loader().PlaceMissionPlayers();
    Player& orcs = Named("Orcs");
    const std::vector<UnitGroup*> groups = GroupsOf(orcs);
    ASSERT_EQ(groups.size(), 1u);
    const std::vector<Unit*> units = Members(*groups[0]);
    // One wolf of the first row and three of the second, all in the same group.
    ASSERT_EQ(units.size(), 4u);
    for (Unit* u : units) {
        EXPECT_LE(CellDistance(u->location.X(), u->location.Y(), 30, 40), 5);
        EXPECT_EQ(u->Owner(), &orcs);
        EXPECT_NE(u->Id(), 0);
        // The lookup gives one unit for a cell, so finding each unit at its own cell also shows
        // that no two share one.
        EXPECT_EQ(world().Map()->UnitAt(u->location.Packed()), u);
    }
    EXPECT_EQ(orcs.units.Count(), 4);
    EXPECT_EQ(world().LiveUnits().Count(), 4);
    EXPECT_TRUE(WarningTexts(1).empty());
}

TEST_F(Placement, APlayerHasOneGroupOfItsOwnOrTheGroupsOfItsGroupSections) {
    // Orcs has its row directly in its section, while Bats only gives a number of groups, whose
    // sections are numbered from 1.
    Start("[Players]\nMission=Orcs;Bats;Nobody\n"
          "[Orcs]\nWolf;2;20;20;2;\n"
          "[Bats]\nGroups=2\n"
          "[Bats.Group1]\nBat;1;30;30;1;\n"
          "[Bats.Group2]\nBat;2;40;40;2;\n");
    Loader().PlaceMissionPlayers();
    const std::vector<UnitGroup*> orcs = GroupsOf(Named("Orcs"));
    ASSERT_EQ(orcs.size(), 1u);
    // Index 0 marks the player's own group; groups from sections carry the section's number, as
    // the 1 and 2 of Bats below.
    EXPECT_EQ(orcs[0]->ai->groupIndex, 0);
    EXPECT_EQ(orcs[0]->Count(), 2);
    const std::vector<UnitGroup*> bats = GroupsOf(Named("Bats"));
    ASSERT_EQ(bats.size(), 2u);
    EXPECT_EQ(bats[0]->ai->groupIndex, 1);
    EXPECT_EQ(bats[0]->Count(), 1);
    EXPECT_EQ(bats[1]->ai->groupIndex, 2);
    EXPECT_EQ(bats[1]->Count(), 2);
    EXPECT_EQ(Named("Bats").computerFlag, 1);
    EXPECT_EQ(world().Players().FindByName("Nobody"), nullptr) << "no section of that name";
}

TEST_F(Placement, WithoutAMissionKeyThePlayerIsMonsters) {
    Start("[Monsters]\nWolf;1;20;20;0;\n");
    Loader().PlaceMissionPlayers();
    EXPECT_EQ(Named("Monsters").units.Count(), 1);
}

// A mission started on the host with a description of a friend of the humans and an enemy:
// once the hero has entered the mission, the friend is control word 2 and at peace with the
// hero's side, the enemy at war with it.
TEST_F(MissionTest, AFriendOfTheHumansIsControlWord2AndAtPeaceWithThem) {
    // A data root of the test's own: the game's tables, and the mission's description.
    const std::filesystem::path base = dir / "base";
    std::filesystem::create_directories(base / "World" / "Mission");
    // The link lets the game read its real tables while the missions folder stays the test's own.
    // The World folder must exist before the link can be made in it.
    std::filesystem::create_directory_symlink(std::filesystem::path(testing_support::GameDir()) /
                                                  "World" / "Data",
                                              base / "World" / "Data");
    // The description shares the base name of the map written below, friends, and nothing else in
    // the test ties the two together.
    std::ofstream(base / "World" / "Mission" / "friends.ini", std::ios::binary)
        << "[Players]\nMission=Elves;Orcs\n[Elves]\nHumanFriend=Yes\nWolf;1;20;20;0;\n"
           "[Orcs]\nHumanFriend=No\nWolf;1;30;20;0;\n";
    host_test::SetBaseDir(base.string());
    CGameServer& h = MakeGame();
    Player& self = Self();
    // The hero is made before the mission starts, since a player without one is not let in.
    ASSERT_NE(h.CreatePremadeHero(self, 25, 25, 25, 25, 1, 1), nullptr);
    std::unique_ptr<CMapFile> map =
        Describe(MapText(64, 1, "player \"Hero\"\ninstant 1 drop \"Start\" 40 40\n"));
    ASSERT_NE(map, nullptr);
    WriteMap("friends.tvm", *map);
    ASSERT_EQ(h.StartMission("friends.tvm"), kHostOk);
    h.EnterMission(self, true);
    ASSERT_EQ(self.entered, 1);

    Player* elves = world().Players().FindByName("Elves");
    Player* orcs = world().Players().FindByName("Orcs");
    ASSERT_TRUE(elves && orcs);
    EXPECT_EQ(elves->computerFlag, 2);
    EXPECT_EQ(orcs->computerFlag, 1);
    // Only the lowest bit is compared: clear is peace, set is war. Each direction is an entry of
    // its own, so both are checked.
    EXPECT_EQ(Ai().Relation(elves->id, self.id) & 1, 0);
    EXPECT_EQ(Ai().Relation(self.id, elves->id) & 1, 0);
    EXPECT_EQ(Ai().Relation(orcs->id, self.id) & 1, 1);
    EXPECT_EQ(Ai().Relation(self.id, orcs->id) & 1, 1);
    h.EndMission();
}

TEST_F(Placement, GroupsPatrolStopOrHold) {
    // A group's keys may stand after its rows, as Patrol does, or before them, as StandGround
    // does. Patrol names the section that lists the path's cells.
    Start("[Players]\nMission=Orcs\n[Orcs]\nGroups=3\n"
          "[Orcs.Group1]\nWolf;2;20;20;2;\nPatrol=Trail\n"
          "[Orcs.Group2]\nStandGround=Yes\nWolf;1;30;30;0;\n"
          "[Orcs.Group3]\nWolf;1;40;40;0;\n"
          "[Trail]\n20;20\n30;24\n");
    Loader().PlaceMissionPlayers();
    const std::vector<UnitGroup*> groups = GroupsOf(Named("Orcs"));
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0]->ai->waypoints, (std::vector<WORD>{20 * 256 + 20, 24 * 256 + 30}));
    for (Unit* u : Members(*groups[0]))
        EXPECT_EQ(u->orderCode, kAiPatrol);
    EXPECT_EQ(groups[1]->ai->groupMode, kGroupHoldAndFight);
    EXPECT_EQ(Members(*groups[1])[0]->orderCode, kAiStand);
    // With neither key the group keeps together and its units hold, unlike the stand order of
    // StandGround.
    EXPECT_EQ(groups[2]->ai->groupMode, kGroupKeepTogether);
    EXPECT_EQ(Members(*groups[2])[0]->orderCode, kAiHold);
    EXPECT_TRUE(Posted("Patrol path loaded."));
}

TEST_F(Placement, RowsOffTheMapAndCountsPastTheBoundsPlaceWhatTheyMay) {
    // The third row's radius of 20 spans x and y from 12 to 52, 41 * 41 = 1681 cells, all inside
    // the map of 64.
    Start("[Players]\nMission=Orcs;Bats;Ghosts\n"
          "[Orcs]\nWolf;2;0;40;3;\nWolf;2;-1;0;0;\nWolf;100000;32;32;20;\n"
          "[Bats]\nGroups=100000\n"
          "[Ghosts]\nNo Such Thing;3;20;20;0;\nWolf;-1;20;20;0;\nWolf;0;20;20;0;\n");
    Loader().PlaceMissionPlayers();
    // The first row's x is 0: off the map, and no anchor, so the second row (x -1, low byte 255)
    // is its own anchor, off the map too; the loop ends all the same.
    const std::vector<UnitGroup*> orcs = GroupsOf(Named("Orcs"));
    ASSERT_EQ(orcs.size(), 1u);
    // The first two rows place nothing, so the whole count comes from the third, cut down from
    // 100000.
    EXPECT_EQ(orcs[0]->Count(), CMissionLoader::kMaxRowCount);
    // The groups are made up to the bound even though the description has no section for any of
    // them.
    EXPECT_EQ(static_cast<int>(GroupsOf(Named("Bats")).size()), CMissionLoader::kMaxGroupSections);
    // An unknown name, a negative count and a zero count place no unit, yet the player itself is
    // made.
    EXPECT_EQ(Named("Ghosts").units.Count(), 0);
    // Only the rows without a usable cell appear here; those of Ghosts add nothing. The x of -1 is
    // reported as its low byte, 255.
    EXPECT_EQ(WarningTexts(1), (std::vector<std::string>{
                            CMissionLoader::RowPlaceWarning("Orcs", "Wolf", 0, 40),
                            CMissionLoader::RowPlaceWarning("Orcs", "Wolf", 255, 0),
                        }));
}

TEST_F(Placement, OutpostsProduceTheirTemplateForThePlayerOutposts) {
    Start("[Outposts]\nGoblin;2;18;42;120;\nMilitia;1;30;30;3;\nNobody;1;40;40;0;\n"
          "Goblin;1;4;20;0;\nGoblin;70000;20;20;0;\n");
    Loader().PlaceMissionOutposts();
    Player& owner = Named("Outposts");
    EXPECT_TRUE(owner.IsComputer());
    const std::vector<Outpost*> outposts = Outposts();
    // Five rows give four outposts, as the one at x 4 is refused. Nobody still gets its building,
    // but with nothing to produce.
    ASSERT_EQ(outposts.size(), 4u);
    const CStaticData& t = world().Tables();
    // A production lists table row, human flag, count and radius. The flag tells which table the
    // row belongs to: 0 for units, as Goblin, 1 for humans, as Militia.
    const struct {
        int x, y;
        std::vector<Outpost::Production> production;
    } expected[] = {
        {18, 42, {{static_cast<WORD>(t.units.FindByName("Goblin")), 0, 2, 120}}},
        {30, 30, {{static_cast<WORD>(t.humans.FindByName("Militia")), 1, 1, 3}}},
        {40, 40, {}},
        {20, 20, {{static_cast<WORD>(t.units.FindByName("Goblin")), 0,
                   CMissionLoader::kMaxRowCount, 0}}},
    };
    for (size_t i = 0; i < outposts.size(); ++i) {
        SCOPED_TRACE(i);
        const Outpost& o = *outposts[i];
        EXPECT_EQ(o.location.X(), expected[i].x);
        EXPECT_EQ(o.location.Y(), expected[i].y);
        EXPECT_EQ(o.Owner(), &owner);
        EXPECT_NE(o.Id(), 0);
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // same k.
        ASSERT_EQ(o.production.size(), expected[i].production.size());
        for (size_t k = 0; k < o.production.size(); ++k) {
            EXPECT_EQ(o.production[k].unitRow, expected[i].production[k].unitRow);
            EXPECT_EQ(o.production[k].human, expected[i].production[k].human);
            EXPECT_EQ(o.production[k].count, expected[i].production[k].count);
            EXPECT_EQ(o.production[k].radius, expected[i].production[k].radius);
        }
    }
    EXPECT_TRUE(Posted(CMissionLoader::kInvalidOutpostProduction));
    EXPECT_EQ(WarningTexts(1),
              std::vector<std::string>{CMissionLoader::RowPlaceWarning("Outposts", "Goblin", 4, 20)});
    // A second section's outposts belong to the same player.
    const int players = world().Players().Count();
    Loader().PlaceMissionOutposts();
    EXPECT_EQ(world().Players().Count(), players);
}

TEST_F(Placement, ListedItemsLieInASackEachAnEmptyCountBeingOne) {
    // The columns are name, count, x, y. The first row leaves its count empty, and the braces of
    // the third give the sword an effect.
    Start("[Items]\nPotion Small Healing;;20;33;\nPotion Small Healing;3;22;33;\n"
          "Iron Short Sword {tohit=3};1;24;33;\nNo Such Thing;2;26;33;\n"
          "Potion Small Healing;1;2;33;\n");
    Loader().PlaceMissionItemsAlt();
    ASSERT_NE(SackAt(20, 33), nullptr);
    ASSERT_EQ(SackAt(20, 33)->contents->Count(), 1);
    EXPECT_EQ(SackAt(20, 33)->contents->Head()->count, 1);
    EXPECT_EQ(SackAt(20, 33)->gold, 0);
    ASSERT_NE(SackAt(22, 33), nullptr);
    // The three potions are one entry with a count of 3, not three entries.
    EXPECT_EQ(SackAt(22, 33)->contents->Head()->count, 3) << "potions stack";
    ASSERT_NE(SackAt(24, 33), nullptr);
    EXPECT_EQ(SackAt(24, 33)->contents->Head()->effects.Count(), 1);
    EXPECT_TRUE(Posted("Invalid item No Such Thing"));
    EXPECT_EQ(WarningTexts(1), std::vector<std::string>{
                            CMissionLoader::RowPlaceWarning("Items", "Potion Small Healing", 2, 33)});
}

TEST_F(Placement, ARoomyMapGetsItsRandomSacksTenCellsInFromItsEdges) {
    Start("", 100);
    EXPECT_EQ(world().MapAreaScale(), 25);
    // Twelve sacks without items, at cells from (10, 90) to (87, 13), with gold 100 + 10k.
    DrawScript script;
    // Each sack takes four draws: its kind, x, y and gold. The upper bound is included, as k = 0
    // picks 80 of 80. Positions are offset by 10 and gold by 100, so k = 11 gives x 10 + 77 = 87,
    // y 10 + 3 = 13 and gold 210.
    for (int k = 0; k < 12; ++k)
        script.Pick(0, 3).Pick(7 * k, 80).Pick(80 - 7 * k, 80).Pick(10 * k, 400);
    world().Rng().SetSource(&script);
    Loader().PlaceMissionItems(0);
    // All 48 scripted draws, four for each of the twelve sacks, must have been used.
    EXPECT_EQ(script.Unused(), 0u);
    EXPECT_EQ(world().Sacks().Count(), 12);
    for (int k = 0; k < 12; ++k) {
        Sack* sack = SackAt(10 + 7 * k, 90 - 7 * k);
        ASSERT_NE(sack, nullptr) << k;
        EXPECT_EQ(sack->gold, 100 + 10 * k);
        EXPECT_TRUE(sack->contents->IsEmpty());
    }
    world().Rng().SetSource(nullptr);

    // With the generator's own draws: items and no gold, or gold and no items.
    world().Sacks().Clear();
    // A fixed seed makes the generator's draws the same on every run.
    world().Rng().Seed(7);
    Loader().PlaceMissionItems(30);
    EXPECT_GT(world().Sacks().Count(), 0);
    OwnerList<Sack>::Iter it;
    for (Sack* s = it.First(world().Sacks()); s; s = it.Next()) {
        // A sack may come to lie up to kDropRadius from the cell drawn for it, so the bounds are
        // wider than 10 to 90.
        EXPECT_GE(s->location.X(), 10 - SackList::kDropRadius);
        EXPECT_LE(s->location.X(), 90 + SackList::kDropRadius);
        EXPECT_GE(s->location.Y(), 10 - SackList::kDropRadius);
        EXPECT_LE(s->location.Y(), 90 + SackList::kDropRadius);
        if (s->contents->IsEmpty()) {
            EXPECT_GE(s->gold, 100);
            // One drop holds 100 to 500 gold, and the bound of 1500 leaves room for three drops
            // gathered in one sack.
            EXPECT_LE(s->gold, 500 * 3);
        }
    }
    EXPECT_TRUE(WarningTexts(1).empty());
}

TEST_F(Placement, ASmallMapGetsNoRandomSacks) {
    // Ten cells off each edge leave 20 - 20 = 0 cells at size 20 and 17 - 20 = -3 at size 17, so
    // both the limit and a negative span are covered.
    for (const int size : {20, 17}) {
        Start("", size);
        DrawScript none; // any draw fails the test
        world().Rng().SetSource(&none);
        Loader().PlaceMissionItems(0);
        Loader().PlaceMissionItems(5);
        // The script ends with this pass of the loop, so the world must let go of it first.
        world().Rng().SetSource(nullptr);
        EXPECT_EQ(world().Sacks().Count(), 0) << size;
        EXPECT_TRUE(console.lines.empty()) << size;
        EXPECT_TRUE(WarningTexts(1).empty()) << size;
    }
}

// The humans who arrive with a player are counted as every other row: at most kMaxRowCount of a
// row, none for a count below 1.
TEST_F(Placement, ArrivingHumansOfARowAreBoundedAsEveryOtherRow) {
    // The first row's square has room for 400.
    Start("[Humans]\nMilitia;1000;40;40;20\nMilitia;-4;-1;0;0\nMilitia;2;-1;0;0\n", 128);
    std::vector<ArrivingHumansRow> rows;
    ASSERT_TRUE(Loader().ReadArrivingHumans(rows));
    ASSERT_EQ(rows.size(), 3u);
    // The bound is applied while reading, so the rows already hold the counts that will be placed.
    EXPECT_EQ(rows[0].count, CMissionLoader::kMaxRowCount);
    // A row with a negative count stays in the list with a count of 0, which keeps the later rows
    // at their indices.
    EXPECT_EQ(rows[1].count, 0);
    EXPECT_EQ(rows[2].count, 2);

    ASSERT_NE(host->CreatePremadeHero(*self, 25, 25, 25, 25, 1, 1), nullptr);
    // The hero must already exist; the humans of the rows come into the player's units together
    // with it.
    host->PlaceArrivingHero(*self);
    // The hero and the humans of the first and the last row, each on the map.
    EXPECT_EQ(self->units.Count(), 1 + CMissionLoader::kMaxRowCount + 2);
    TokenListIter it;
    // The player's list alone would not show that a unit reached the world, so each is looked up
    // among the live units.
    for (Unit* u = it.First(self->units); u; u = it.Next())
        EXPECT_TRUE(world().LiveUnits().Contains(u));
}
