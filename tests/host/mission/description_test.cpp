// The mission description: sections read from files, values and table rows as the readers take
// them, a hero's name and equipment, patrol paths, and the sections of one mission never seen
// by the next.
#include <climits>
#include <fstream>

#include "tests/host/mission/missionfixture.h"
#include "world/lists/itemlist.h"
#include "world/objects/humanoid.h"

using namespace mission_test;

namespace {

class DescriptionTest : public MissionTest {
protected:
    // Writes the text as the file of the name and loads it as the description.
    std::string Describe(const std::string& name, const std::string& text) {
        const std::string path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        Loader().LoadDescription(path);
        return path;
    }
    std::vector<MissionTableLine> Rows(const std::string& section) {
        std::vector<MissionTableLine> rows;
        EXPECT_EQ(Loader().ReadMissionTable(section, rows), 0) << section;
        return rows;
    }
};

struct RowCase {
    const char* text; // one section [S] with these lines
    std::string name;
    std::vector<int> fields;
};

} // namespace

TEST_F(DescriptionTest, DataLinesAreRowsOfANameAndFourFields) {
    MakeGame();
    const RowCase cases[] = {
        // Comments and lines of one character are skipped.
        {"; a comment\nx\nOrc;3;40;50;100\n", "Orc", {3, 40, 50, 100}},
        // A key line is a row of its own with no fields.
        {"Patrol=North\n", "Patrol=North", {0, 0, 0, 0}},
        // Empty fields read -1, missing ones 0, words 0; fields past the fourth are ignored.
        {"Wolf;;2\n", "Wolf", {-1, 2, 0, 0}},
        {"Wolf;x;7;;9;11;13\n", "Wolf", {0, 7, -1, 9}},
        // Numbers saturate and are read the same in any locale.
        {"Bat;99999999999;-99999999999;1.5e3;+4\n", "Bat", {INT_MAX, INT_MIN, 1, 4}},
        // Lines ending in CR LF read as those ending in LF.
        {"Spider;1;2;3;4\r\n", "Spider", {1, 2, 3, 4}},
    };
    for (const RowCase& c : cases) {
        Describe("rows.ini", std::string("[S]\n") + c.text);
        const std::vector<MissionTableLine> rows = Rows("S");
        ASSERT_EQ(rows.size(), 1u) << c.text;
        EXPECT_EQ(rows[0].name, c.name) << c.text;
        for (int f = 1; f <= 4; ++f)
            EXPECT_EQ(rows[0].Field(f), c.fields[static_cast<size_t>(f - 1)]) << c.text << f;
    }
    // A key line with braces after its "=" is no row; one without is.
    Describe("rows.ini", "[S]\nItem=Ring {tohit=2}\nGoblin;2;{;0\n");
    const std::vector<MissionTableLine> rows = Rows("S");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Goblin");
    std::vector<MissionTableLine> none;
    EXPECT_EQ(Loader().ReadMissionTable("Missing", none), 1);
    EXPECT_TRUE(none.empty());
}

TEST_F(DescriptionTest, KeysMatchTheBeginningOfALine) {
    MakeGame();
    Describe("keys.ini", "lines before a section are ignored\n[Group]\nPatrol=  North\n"
                         "Names=Tom\nName=Bob\nGroups=12x\nStandGround\n");
    const MissionSection* s = Loader().FindSection("Group");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Lookup("Patrol"), "North") << "leading blanks of the value go";
    EXPECT_EQ(s->Lookup("Name"), "Tom") << "\"Name\" matches \"Names=\", the first line";
    EXPECT_EQ(s->LookupInt("Groups"), 12);
    EXPECT_EQ(s->Lookup("StandGround"), "") << "a line without \"=\" has no value";
    EXPECT_EQ(s->Lookup("patrol"), "") << "case-sensitive";
    EXPECT_EQ(s->GetValue(1), "Tom");
    EXPECT_EQ(s->GetValue(9), "");
    EXPECT_EQ(Loader().LookupSectionValue("Group", "Name"), "Tom");
    EXPECT_EQ(Loader().LookupSectionValue("Other", "Name"), "");
    EXPECT_EQ(Loader().Sections().size(), 1u);
}

TEST_F(DescriptionTest, EachDescriptionReplacesTheSectionsOfTheLast) {
    MakeGame();
    // A later section of a name replaces the earlier one.
    const std::string path = Describe("first.ini", "[A]\nx=1\n[B]\ny=2\n[A]\nz=3\n");
    ASSERT_NE(Loader().FindSection("A"), nullptr);
    EXPECT_EQ(Loader().FindSection("A")->lines, std::vector<std::string>{"z=3"});
    EXPECT_NE(Loader().FindSection("B"), nullptr);
    EXPECT_TRUE(Posted("Mission description loaded from " + path));
    EXPECT_EQ(host->campaignShop, 1) << "single player";

    // A second description with fewer sections leaves none of the first.
    Describe("second.ini", "[C]\nw=4\n");
    EXPECT_EQ(Loader().FindSection("A"), nullptr);
    EXPECT_EQ(Loader().FindSection("B"), nullptr);
    EXPECT_NE(Loader().FindSection("C"), nullptr);

    // Nor does a missing file or one without sections keep the last mission's; neither is
    // said on the console.
    const size_t lines = console.lines.size();
    Loader().LoadDescription(dir / "none.ini");
    EXPECT_TRUE(Loader().Sections().empty());
    Describe("second.ini", "[C]\nw=4\n");
    Describe("empty.ini", "no section here\n");
    EXPECT_TRUE(Loader().Sections().empty());
    EXPECT_EQ(console.lines.size(), lines + 1);
}

TEST_F(DescriptionTest, AHerosBagItemsAreCarriedAndTheOthersWorn) {
    MakeGame();
    Describe("heroes.ini",
             "[Humans.Hero1]\nNames=Berin\nBag.Armor=Helmet\nWeapon=Iron Short Sword\n"
             "Bag.Item=Potion Small Healing\nSword=Iron Short Sword\nWeapon=No Such Blade\n"
             "[Humans.Hero2]\nArmor=Helmet\n");
    ASSERT_EQ(Load(MapText(32, 1, "")), 0);
    auto make = [&] {
        return std::make_unique<Human>(world(), CLocation(20, 20, world().Map()), "Militia",
                                       HumanMaking{.hero = false, .noEquipment = true});
    };
    const auto worn = [](Humanoid& h) {
        int n = 0;
        for (const auto& piece : h.equipment)
            n += piece != nullptr;
        return n;
    };

    std::unique_ptr<Human> carrier = make();
    ASSERT_EQ(carrier->bag->Count(), 0);
    Loader().LoadHeroBag(*carrier, 1);
    EXPECT_EQ(carrier->templateName, "Berin") << "\"Name\" matches \"Names=\"";
    EXPECT_EQ(worn(*carrier), 0) << "the helmet is carried";
    EXPECT_EQ(carrier->bag->Count(), 2) << "the helmet and the potion";
    EXPECT_NE(carrier->weapon, nullptr);
    EXPECT_TRUE(Posted("Strange string Sword=Iron Short Sword parsed - discarded."));
    EXPECT_TRUE(Posted("Strange item Weapon=No Such Blade loaded - discarded."));

    std::unique_ptr<Human> wearer = make();
    Loader().LoadHeroBag(*wearer, 2);
    EXPECT_EQ(worn(*wearer), 1) << "the same helmet is worn";
    EXPECT_EQ(wearer->bag->Count(), 0);
    EXPECT_EQ(wearer->templateName, "Militia");

    // No section: nothing changes.
    Loader().LoadHeroBag(*wearer, 3);
    EXPECT_EQ(worn(*wearer), 1);
}

TEST_F(DescriptionTest, PatrolPointsOutside8To135AreErrorsWithTheirLineNumbers) {
    MakeGame();
    Describe("patrol.ini", "[Path]\n7;20\n8;135\n;9;9\n30\n20;136\n99999999999;30\n40;40\n"
                           "[Bad]\n5;5\n");
    ASSERT_EQ(Load(MapText(48, 1,
                           "player \"Hero\"\nplayer \"Wolves\" computer\n"
                           "unit \"Wolf\" 20 20 owner=2 group=1\n"
                           "unit \"Wolf\" 22 20 owner=2 group=1\n")),
              0);
    Unit* wolf = UnitNumbered(1);
    ASSERT_NE(wolf, nullptr);
    UnitGroup& group = *wolf->Group();

    Loader().LoadPatrolPaths(group, "Path");
    EXPECT_EQ(group.ai->waypoints, (std::vector<WORD>{135 * 256 + 8, 40 * 256 + 40}));
    EXPECT_TRUE(Posted("Error in patrol point [Path] line 1"));
    EXPECT_FALSE(Posted("Error in patrol point [Path] line 2"));
    EXPECT_TRUE(Posted("Error in patrol point [Path] line 4")) << "20;136";
    EXPECT_TRUE(Posted("Error in patrol point [Path] line 5")) << "a saturated number";
    EXPECT_TRUE(Posted("Patrol path loaded."));
    UnitGroupIter it;
    for (Unit* u = it.First(group.Units()); u; u = it.Next())
        EXPECT_EQ(u->orderCode, kAiPatrol);

    // A path of no good point leaves the group's list empty and its orders as they were.
    Loader().LoadPatrolPaths(group, "Bad");
    EXPECT_TRUE(group.ai->waypoints.empty());
    Loader().LoadPatrolPaths(group, "Nowhere");
    EXPECT_TRUE(Posted("Patrol path in section [Nowhere] not found"));
}
