// The controller as it is built: its parameter file, its attachment to the world and the map,
// the shared generator it reseeds, the relation table's bounds and the attack table's costs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/aiparams.h"
#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "platform/file.h"
#include "tests/ai/aifixture.h"
#include "tests/support/tempdir.h"
#include "world/objects/spell.h"

using ai_test::AiWorld;
using ai_test::FakeClocks;
using testing_support::TempDir;

namespace {

// The file system on a scratch folder for one test, the old one put back afterwards.
class ScratchFiles {
public:
    // The initialiser of m_saved uses m_dir, which works because members are built in the order
    // they are declared and m_dir comes first. Swapping the two declarations would read the
    // folder's path before the folder exists. m_saved owns the file system that was in place
    // before.
    ScratchFiles()
        : m_saved(ReplaceFileSystem(std::make_unique<CFileSystem>(m_dir.Path().c_str()))) {}
    // The body runs before the members are destroyed, so the earlier file system is back in place
    // while the scratch folder still exists.
    ~ScratchFiles() { ReplaceFileSystem(std::move(m_saved)); }

    // World\Data\ai.reg from its text form.
    void WriteParameters(const std::string& text) {
        // The text is compiled into a registry tree and written through CRegistry, so a test reads
        // it back by the same route as a real file. Call this before building the controller or
        // loading the parameters, since they read the file at that moment.
        CRegistry reg;
        reg.SetRootName("ai.reg");
        reg.CompileText(text);
        m_dir.MakeDir("World/Data");
        CFile file((m_dir / "World/Data/ai.reg").c_str(), CFile::modeCreate | CFile::modeWrite);
        reg.Write(&file);
    }
    TempDir& Dir() { return m_dir; }

private:
    TempDir m_dir;
    std::unique_ptr<CFileSystem> m_saved;
};

// Takes n raw draws in order and leaves the generator n steps further on. Comparing two lists
// therefore compares the state the generator was in before each call.
std::vector<int> Draws(CWorldRandom& rng, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        out.push_back(rng.Draw());
    return out;
}

} // namespace

TEST(AiController, TheMinimalGuardRangeComesFromTheParameterFile) {
    // A range of 10 is the default, expected whenever the file, the section or a key of the right
    // type is missing. Only the second case supplies a usable value, 4, which differs from the
    // default and so proves that the file was read.
    struct Case {
        const char* what;
        const char* text; // null: no file
        int range;
    } cases[] = {
        {"no file", nullptr, 10},
        {"the key set", "[Scanning]\r\nMinimalGuardRange=4\r\n", 4},
        {"another section", "[Other]\r\nMinimalGuardRange=4\r\n", 10},
        {"a key of the wrong type", "[Scanning]\r\nMinimalGuardRange=four\r\n", 10},
    };
    AiWorld f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scratch folder for each case keeps the file of one case from being found by the
        // next, which matters most for the case without a file.
        ScratchFiles files;
        if (c.text)
            files.WriteParameters(c.text);
        // Without a CAiParameters argument the constructor loads the parameters itself, through
        // the file system that was just replaced. The tests that pass CAiParameters{} leave the
        // file out of it.
        CAiController controller(f.world, f.map, f.world.Players());
        EXPECT_EQ(controller.MinimalGuardRange(), c.range);
        EXPECT_FALSE(controller.safeMode);
    }
    ScratchFiles files;
    // Here the file exists but its 64 bytes are no registry, so the loader has to fall back to 10
    // instead of failing.
    files.Dir().Write("World/Data/ai.reg", std::string(64, 'x'));
    EXPECT_EQ(LoadAiParameters().minimalGuardRange, 10) << "not a registry file";
}

TEST(AiController, TheSampleParameterFileAndAnInMemoryTreeAreRead) {
    // The game's own file, from the built sample data.
    std::unique_ptr<CFileSystem> saved =
        ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    // The load has to stand between the two replacements, because it reads from whichever file
    // system is installed at the time.
    const CAiParameters sample = LoadAiParameters();
    ReplaceFileSystem(std::move(saved));
    EXPECT_EQ(sample.minimalGuardRange, 10);

    CRegistry reg;
    reg.SetRootName("ai.reg");
    // ReadAiParameters takes a tree already in memory, so no file system is replaced here. The
    // second key in the section must not disturb the reading of the first.
    reg.CompileText("[Scanning]\r\nMinimalGuardRange=7\r\nScanShift=3\r\n");
    EXPECT_EQ(ReadAiParameters(reg).minimalGuardRange, 7);
}

TEST(AiController, ItIsTheWorldsAndTheMapsAIWhileItLives) {
    AiWorld f;
    EXPECT_EQ(f.world.Ai(), f.ai.get());
    EXPECT_EQ(f.map->AiController(), f.ai.get());
    // Destroying the controller has to clear both back pointers. The world and the map outlive it
    // here and would otherwise keep a dangling address.
    f.ai.reset();
    EXPECT_EQ(f.world.Ai(), nullptr);
    EXPECT_EQ(f.map->AiController(), nullptr);

    // A map that goes first is not reached when the controller goes.
    auto controller =
        std::make_unique<CAiController>(f.world, f.map, f.world.Players(), CAiParameters{});
    // Taking the map from the world also clears the controller's own map pointer. The destructor
    // that runs two lines below then has no map to detach from and only has to clear the world's
    // pointer.
    f.world.SetMap(nullptr);
    EXPECT_EQ(controller->Map(), nullptr);
    controller.reset();
    EXPECT_EQ(f.world.Ai(), nullptr);
}

TEST(AiController, BuildingOneReseedsTheSharedGeneratorFromTheCalendar) {
    AiWorld f;
    // The fixture has already built one controller by now, so the new time counts only for those
    // constructed below.
    f.clocks.calendar = 1234567;
    CAiController first(f.world, f.map, f.world.Players(), CAiParameters{});
    const std::vector<int> a = Draws(f.world.Rng(), 8);
    // The eight draws have moved the generator on, so the second list can equal the first only if
    // this constructor seeds it again from the unchanged calendar.
    CAiController second(f.world, f.map, f.world.Players(), CAiParameters{});
    EXPECT_EQ(Draws(f.world.Rng(), 8), a) << "two controllers in the same second";
    f.clocks.calendar = 1234568;
    CAiController third(f.world, f.map, f.world.Players(), CAiParameters{});
    EXPECT_NE(Draws(f.world.Rng(), 8), a);

    // A seeded generator repeats its sequence; the world's rules and the AI draw from it.
    f.world.Rng().Seed(99);
    const std::vector<int> seeded = Draws(f.world.Rng(), 5);
    f.world.Rng().Seed(99);
    EXPECT_EQ(Draws(f.world.Rng(), 5), seeded);
}

TEST(AiController, TheAIsChoiceAmongKIsTheDrawTimesKOver32768) {
    AiWorld f;
    // Below(k) is draw * k / 32768 in whole numbers, giving 0 to k - 1: for k = 2, a draw of 16383
    // gives 32766 / 32768 = 0 and 16384 gives exactly 1. The random column fits draw * (k + 1) /
    // 32768, which includes k itself: 327 with k = 100 gives 33027 / 32768 = 1, where Below gives
    // 32700 / 32768 = 0.
    struct Case {
        int k, draw, below, random;
    } cases[] = {
        {2, 16383, 0, 1}, {2, 16384, 1, 1},       {2, 32767, 1, 2},
        {2, 10922, 0, 0}, {190, 32767, 189, 190}, {190, 0, 0, 0},
        {100, 327, 0, 1}, {1, 32767, 0, 1},       {0, 32767, 0, 0},
    };
    for (const Case& c : cases) {
        world_test::FixedDraw draw(c.draw);
        f.world.Rng().SetSource(&draw);
        EXPECT_EQ(f.world.Rng().Below(c.k), c.below) << c.k << " " << c.draw;
        EXPECT_EQ(f.world.Rng().Random(c.k), c.random) << "the world's 0..n " << c.k;
    }
    // The generator was pointed at a local of the loop body, so it has to be unhooked before
    // anything draws again.
    f.world.Rng().SetSource(nullptr);
}

TEST(RelationTable, PlayerIdsOutsideOneToFortyNineHaveNoEntry) {
    RelationTable t;
    t.Clear();
    t.Set(1, 49, 5);
    EXPECT_EQ(t.Get(1, 49), 5);
    // Each pair has at least one id outside 1 to 49. Unchecked, (1, 50) would land on index 1 * 50
    // + 50 = 100, the start of row 2, and (50, 1) on 2501, past the 2500 cells.
    for (const auto& [a, b] : std::vector<std::pair<int, int>>{
             {50, 1}, {1, 50}, {0, 1}, {1, 0}, {-1, 1}, {1, 65535}, {255, 255}}) {
        t.Set(a, b, 7);
        EXPECT_EQ(t.Get(a, b), 0) << a << "," << b;
    }
    std::array<BYTE, 2500> cells{};
    // The row is the first id and the column the second, so (1, 49) is index 99. Comparing the
    // whole array also catches a stray write that Get would hide by returning 0.
    cells[1 * 50 + 49] = 5;
    EXPECT_EQ(t.cells, cells) << "writes outside the table changed nothing";
}

TEST(RelationTable, NewSidesTakeTheDefaultsByWhoIsPlayedByTheComputer) {
    AiWorld f; // red (1) is a client's player, blue (2) the computer's
    // This is a reference to the controller's own table, so sides added or removed below show up
    // in it at once. In the checks 0 is neutral, 1 enemy and 2 a side's relation to itself.
    RelationTable& t = f.ai->Relations();
    EXPECT_EQ(t.Get(2, 1), 1) << "computer toward human: enemy";
    EXPECT_EQ(t.Get(1, 2), 1);
    EXPECT_EQ(t.Get(1, 1), 2);
    EXPECT_EQ(f.ai->Relation(2, 2), 2);
    Player* green = f.AddSide("Green", 0);
    EXPECT_EQ(t.Get(green->id, 1), 0) << "two humans are neutral";
    EXPECT_EQ(t.Get(1, green->id), 0);
    Player* friendly = f.AddSide("Friendly", 2);
    EXPECT_EQ(t.Get(friendly->id, 2), 1) << "a side friendly to the humans counts as human";
    EXPECT_EQ(t.Get(friendly->id, 1), 0);

    // Red's relation is moved off its default first, so that the two later checks can tell a kept
    // value, 2, from a rewritten one, 1.
    t.Set(1, 2, 2);
    f.ai->RemovePlayer(*f.blue);
    EXPECT_FALSE(t.IsPresent(2));
    EXPECT_EQ(t.Get(1, 2), 2) << "a removed side keeps its relations";
    f.ai->AddPlayer(*f.blue);
    EXPECT_EQ(t.Get(1, 2), 1) << "entered again, it takes the defaults";

    // Id 60 has no row in the table. A computer's side with a valid id would get 1 toward red, so
    // the 0 both ways shows that adding this one set no relation.
    Player stray(f.world);
    stray.id = 60;
    stray.computerFlag = 1;
    f.ai->AddPlayer(stray);
    EXPECT_EQ(f.ai->Relation(60, 1), 0);
    EXPECT_EQ(f.ai->Relation(1, 60), 0);
}

// The players there before the controller (the single player's human, the map's sides) are
// entered when it is made, so that a side added afterwards takes its relations toward them.
TEST(RelationTable, ThePlayersThereWhenTheControllerIsMadeAreEntered) {
    AiWorld f;
    // The controller goes first, so that the two sides are added to the world without being
    // entered in a table. Only the constructor below can then have entered them.
    f.ai.reset();
    Player* green = f.AddSide("Green", 0); // no controller to enter it
    Player* friendly = f.AddSide("Friendly", 2);
    f.ai = std::make_unique<CAiController>(f.world, f.map, f.world.Players(), CAiParameters{});
    const RelationTable& t = f.ai->Relations();
    // Column 0 of a side's row: 1 for a computer's side, 0 for a human's and a friend's.
    const auto computerEntry = [&t](const Player* p) {
        // No player has id 0, so column 0 of a row is never a relation between two players. The
        // index is the row's start, id * kSides + 0.
        return t.cells[static_cast<size_t>(p->id * RelationTable::kSides)];
    };
    for (const Player* p : {f.red, f.blue, green, friendly}) {
        SCOPED_TRACE(p->name);
        EXPECT_TRUE(t.IsPresent(p->id));
        EXPECT_EQ(computerEntry(p), p->computerFlag == 1 ? 1 : 0);
        EXPECT_EQ(t.Get(p->id, p->id), 2);
    }
    EXPECT_EQ(t.Get(f.blue->id, green->id), 1);
    EXPECT_EQ(t.Get(green->id, f.blue->id), 1);

    Player* wolves = f.AddSide("Wolves", 1);
    for (const Player* human : {f.red, green, friendly}) {
        SCOPED_TRACE(human->name);
        EXPECT_EQ(t.Get(wolves->id, human->id), 1) << "the new side is the humans' enemy";
        EXPECT_EQ(t.Get(human->id, wolves->id), 1);
    }
    EXPECT_EQ(t.Get(wolves->id, f.blue->id), 0) << "two computer sides are neutral";
}

TEST(AiController, TheHostSetsRelationsOneWayAndCountsEnteredPlayers) {
    AiWorld f;
    CHostAi& host = *f.ai;
    // A host call writes one direction only, unlike the defaults given to a new side, which are
    // set both ways.
    host.SetRelation(1, 2, 2);
    EXPECT_EQ(f.ai->Relation(1, 2), 2);
    EXPECT_EQ(f.ai->Relation(2, 1), 1) << "the other way stays";
    host.SetRelation(1, 50, 2);
    EXPECT_EQ(f.ai->Relation(1, 50), 0) << "ids outside the table are passed over";

    // This count follows the PlayerEntered calls, not the table: red and blue already have
    // relations, yet it starts at 0.
    EXPECT_EQ(f.ai->EnteredPlayers(), 0);
    host.PlayerEntered(*f.red);
    host.PlayerEntered(*f.blue);
    EXPECT_EQ(f.ai->EnteredPlayers(), 2);
}

TEST(AttackCost, TheAttackTableDecidesWhoCanAttackWhom) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& wolf = f.Make("Wolf", 10, 10, *f.red);
    Unit& archer = f.Make("Goblin Archer", 10, 14, *f.red);
    Unit& bat = f.Make("Bat", 12, 10, *f.blue);
    Unit& orc = f.Make("Orc", 11, 12, *f.blue);
    ASSERT_EQ(bat.GetMoveKind(), 3);
    ASSERT_GT(archer.reach, 1);
    // The first argument is the attacker's move kind, the second the target's, and a rule of 0
    // forbids the attack. The archer's shot below is allowed all the same, because its reach is
    // above 1.
    EXPECT_EQ(f.ai->AttackRule(1, 3), 0) << "walkers don't attack flyers";
    EXPECT_EQ(f.ai->AttackRule(2, 3), 0);
    EXPECT_EQ(f.ai->AttackRule(3, 3), 4);
    EXPECT_EQ(f.ai->AttackRule(4, 0), 0) << "no move kind beyond 3";

    EXPECT_EQ(f.ai->AttackCost(wolf, bat), kNoAttack);
    EXPECT_NE(f.ai->AttackCost(archer, bat), kNoAttack) << "a ranged unit shoots flyers";

    // Distance 2 from the orc, facing it: 2 x 256, a plain rule for walker against walker.
    wolf.moveState.facing = CWorldMap::DirectionToUnit(wolf, orc);
    const int plain = f.ai->AttackCost(wolf, orc);
    EXPECT_EQ(plain, CWorldMap::DistanceBetween(wolf, orc) * 256);
    // Setting the effect's bit directly avoids casting the spell. The cost then rises from 512 to
    // 639, so the orc stays a possible target but a dearer one.
    orc.activeEffectKinds |= 1u << kSpellStoneCurse;
    EXPECT_EQ(f.ai->AttackCost(wolf, orc), plain + 127) << "a petrified target costs more";
}
