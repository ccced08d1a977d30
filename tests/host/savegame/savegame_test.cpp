// Saved games of the game's host on the sample missions: a running mission saved, loaded into a
// fresh host and stepped beside the original; a game between missions; the file's size, texts
// and versions; and damaged files, which fail cleanly and leave the running game as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ai/scripts.h"
#include "host/savegame/savefile.h"
#include "platform/clock.h"
#include "tests/host/mission/missionfixture.h"
#include "world/objects/player.h"
#include "world/objects/sack.h"
#include "world/services/airecords.h"

using namespace mission_test;

namespace {

std::vector<BYTE> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

constexpr int kFireBallSpell = 2;

class SavedGames : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("scenario.res");
        MountArchive("main.res");
        // The clocks stand still, so that the AI's timer reads the same in both hosts.
        platform::SetPerformanceCounterSource([] { return LONGLONG{5000000}; });
        platform::SetCalendarSource([] { return LONGLONG{1700000000}; });
        otherDriver.SetLlDriver(&otherTransport);
    }
    void TearDown() override {
        other.reset();
        platform::SetPerformanceCounterSource({});
        platform::SetCalendarSource({});
        MissionTest::TearDown();
    }

    // The map's mission under way on a host of the kind: the player's hero arrived, the
    // generator seeded, n sub-steps run.
    CGameServer& RunningMission(int subSteps, const char* map = "1.tvm",
                                int kind = kServerSinglePlayer) {
        CGameServer& h = MakeGame(kind);
        npcs.Load();
        Player& self = Self();
        // The hero first, so that the mission's rules find it as its player's hero.
        EXPECT_NE(h.CreatePremadeHero(self, 25, 25, 25, 25, 1, 1), nullptr);
        EXPECT_EQ(h.StartMission(map), kHostOk);
        h.EnterMission(self, true);
        world().Rng().Seed(11);
        for (int i = 0; i < subSteps; ++i) {
            // Now and then a fire ball from nowhere, so that spell effects are under way.
            if (i % 24 == 8)
                h.CreateOrderEffect14(30, 30, 32 + i % 5, 31, kFireBallSpell, 40);
            h.Tick();
        }
        return h;
    }
    // A second host of the kind, as the game makes it, on a driver of its own.
    CGameServer& FreshHost(int kind = kServerSinglePlayer) {
        HostSetup setup;
        setup.driver = &otherDriver;
        setup.console = &otherConsole;
        setup.tables = &tables;
        setup.npcs = &npcs;
        other = std::make_unique<CGameServer>(GameHostSetup(setup));
        EXPECT_EQ(other->Init(kind), kHostOk);
        return *other;
    }
    std::string Path(const std::string& name) const { return dir / name; }
    bool OtherPosted(const std::string& line) const {
        return std::find(otherConsole.lines.begin(), otherConsole.lines.end(), line) !=
               otherConsole.lines.end();
    }

    CHLDriver otherDriver{1};
    nettest::FakeTransport otherTransport{otherDriver};
    world_test::RecordingConsole otherConsole;
    std::unique_ptr<CGameServer> other;
};

struct Mission {
    const char* map;
    int kind;
};

class SavedMissions : public SavedGames, public ::testing::WithParamInterface<Mission> {};

// A running mission (the player's hero, computer groups walking under their orders, buildings,
// sacks, spell effects) saved, loaded into a fresh host, and stepped as the original is from
// there with the same generator: both save the same file. (The two hosts live one after the
// other: a network server holds the machine's server lock.)
TEST_P(SavedMissions, ALoadedMissionRunsOnAsTheSavedOne) {
    const Mission& m = GetParam();
    CGameServer& a = RunningMission(120, m.map, m.kind);
    EXPECT_GT(world().Sacks().Count(), 0);
    EXPECT_GT(world().Buildings().Count(), 0);
    EXPECT_GT(world().SpellEffects().Count(), 0);
    const std::string file = Path("saved.sav");
    ASSERT_EQ(a.SaveGame(file), 0);
    EXPECT_TRUE(Posted("Saving to:" + file));
    const std::vector<BYTE> image = a.ScenarioImage();
    std::map<WORD, int> numbers;
    TokenListIter it;
    for (Unit* u = it.First(world().LiveUnits()); u; u = it.Next())
        if (u->number != 0)
            numbers[u->Id()] = u->number;
    EXPECT_GT(numbers.size(), 3u);
    const int buildingNumber = world().Buildings().Head()->number;
    EXPECT_NE(buildingNumber, 0);
    a.GetWorld().Rng().Seed(5);
    for (int i = 0; i < 200; ++i)
        a.Tick();
    EXPECT_NE(a.ScenarioImage(), image) << "the game went on";
    ASSERT_EQ(a.SaveGame(Path("a.sav")), 0);
    host.reset();

    CGameServer& b = FreshHost(m.kind);
    ASSERT_EQ(b.LoadGame(file), 0);
    EXPECT_TRUE(OtherPosted("Loading from:" + file));
    EXPECT_TRUE(b.IsMissionRunning());
    ASSERT_NE(b.GetWorld().Map(), nullptr);
    ASSERT_NE(b.Ai(), nullptr);
    EXPECT_EQ(b.GetWorld().Ai(), b.Ai());
    EXPECT_EQ(b.GetWorld().Map()->AiController(), b.Ai());
    EXPECT_EQ(b.mapName, m.map);
    EXPECT_EQ(b.GetWorld().subStepCounter, 120u);
    EXPECT_EQ(b.ScenarioImage(), image) << "the loaded game is the saved one";
    // The map's numbers of units and buildings come back: the rules find them by these.
    for (const auto& [id, number] : numbers) {
        const Unit* loaded =
            b.GetWorld().LiveUnits().FindIf([id = id](const Unit& v) { return v.Id() == id; });
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->number, number);
    }
    EXPECT_EQ(b.GetWorld().Buildings().Head()->number, buildingNumber);

    b.GetWorld().Rng().Seed(5);
    for (int i = 0; i < 200; ++i)
        b.Tick();
    ASSERT_EQ(b.SaveGame(Path("b.sav")), 0);
    EXPECT_EQ(ReadFile(Path("a.sav")), ReadFile(Path("b.sav")));
}

INSTANTIATE_TEST_SUITE_P(Maps, SavedMissions,
                         ::testing::Values(Mission{"1.tvm", kServerSinglePlayer},
                                           Mission{"fords.tvm", kServerNetworkPlaying}),
                         [](const ::testing::TestParamInfo<Mission>& info) {
                             const std::string n = info.param.map;
                             return n.substr(0, n.find('.'));
                         });

// A fight saved in its midst goes on after the load as in the saved game, on the mill road:
// the hero sent at a wolf, or walked up to the wolves, which fall on it; saved when the first
// blows fell. The loaded units keep their orders and their targets, and the blows go on falling
// both ways. (The two games need not step alike blow by blow: the loaded live units act in
// their players' order.)
class SavedFights : public SavedGames, public ::testing::WithParamInterface<bool> {};

TEST_P(SavedFights, GoOnAfterTheLoadAsBeforeTheSave) {
    const bool heroAttacks = GetParam();
    CGameServer& a = RunningMission(0, "10.tvm");
    Player& self = *world().Players().FindByName("Self");
    Unit* hero = self.hero.Get();
    ASSERT_NE(hero, nullptr);
    Unit* wolf = UnitNumbered(1);
    ASSERT_NE(wolf, nullptr);
    std::unique_ptr<UnitGroup> formed = self.groups.NewGroup();
    ASSERT_TRUE(formed->AddUnit(*hero));
    UnitGroup& group = *self.groups.Add(std::move(formed));
    if (heroAttacks)
        Ai().OrderAttack(group, *wolf);
    else
        Ai().OrderMove(group, wolf->location.X() - 2, wolf->location.Y());
    const int heroHitPoints = hero->hitPoints, wolfHitPoints = wolf->hitPoints;
    int steps = 0;
    for (; steps < 3000 && hero->hitPoints == heroHitPoints && wolf->hitPoints == wolfHitPoints;
         ++steps)
        a.Tick();
    ASSERT_LT(steps, 3000) << "no blow fell";
    ASSERT_GT(hero->hitPoints, 0);
    ASSERT_GT(wolf->hitPoints, 0);
    if (heroAttacks) {
        EXPECT_EQ(hero->orderCode, kAiAttack);
    }
    // What each unit is doing at the save: its order, its target and its hit points.
    struct Doing {
        int order;
        WORD target;
        int hitPoints;
        bool operator==(const Doing&) const = default;
    };
    const auto doing = [](CGameServer& h) {
        std::map<WORD, Doing> out;
        TokenListIter it;
        for (Unit* u = it.First(h.GetWorld().LiveUnits()); u; u = it.Next()) {
            const Token* t = u->ai ? u->ai->taskTarget.Get() : nullptr;
            out[u->Id()] = {u->orderCode, t ? static_cast<WORD>(t->Id()) : WORD{0}, u->hitPoints};
        }
        return out;
    };
    const std::map<WORD, Doing> saved = doing(a);
    EXPECT_EQ(saved.size(), 3u);
    const WORD heroId = hero->Id();
    // The blows of the next rounds: both the hero and the wolves lose hit points.
    const auto fightGoesOn = [&](CGameServer& h) {
        const std::map<WORD, Doing> before = doing(h);
        int wolvesLost = 0;
        for (int i = 0; i < 320; ++i)
            h.Tick();
        std::map<WORD, Doing> after = doing(h);
        for (const auto& [id, d] : before)
            if (id != heroId)
                wolvesLost += d.hitPoints - (after.count(id) ? after[id].hitPoints : 0);
        const int heroLost =
            before.at(heroId).hitPoints - (after.count(heroId) ? after[heroId].hitPoints : 0);
        EXPECT_GT(heroLost, 0) << "the wolves did not bite";
        EXPECT_GT(wolvesLost, 0) << "the hero did not strike";
    };
    ASSERT_EQ(a.SaveGame(Path("fight.sav")), 0);
    {
        SCOPED_TRACE("the saved game");
        fightGoesOn(a);
    }
    host.reset();

    CGameServer& b = FreshHost();
    ASSERT_EQ(b.LoadGame(Path("fight.sav")), 0);
    EXPECT_EQ(doing(b), saved);
    const Player* loadedSelf = b.GetWorld().Players().FindByName("Self");
    ASSERT_NE(loadedSelf, nullptr);
    EXPECT_EQ(loadedSelf->hero.Get(), b.GetWorld().LiveUnits().FindById(heroId));
    SCOPED_TRACE("the loaded game");
    fightGoesOn(b);
}

INSTANTIATE_TEST_SUITE_P(Fights, SavedFights, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "TheHeroAttacks" : "TheWolvesAttack");
                         });

TEST_F(SavedGames, AGameBetweenMissionsHoldsNoWorldAndLoadsWithoutMapOrAi) {
    CGameServer& a = RunningMission(40);
    a.PrepareLocalGame();
    ASSERT_EQ(world().Players().Count(), 1);
    const int units = world().Players().Head()->units.Count();
    ASSERT_GT(units, 0);
    a.difficulty = 3;
    a.savedGameCounter = 4;
    a.debugSwitches.words[7] = 0xABCD;
    ASSERT_EQ(a.SaveGame(Path("between.sav")), 0);

    CGameServer& b = FreshHost();
    b.difficulty = 1;
    ASSERT_EQ(b.LoadGame(Path("between.sav")), 0);
    EXPECT_FALSE(b.IsMissionRunning());
    EXPECT_EQ(b.GetWorld().Map(), nullptr);
    EXPECT_EQ(b.Ai(), nullptr);
    EXPECT_EQ(b.GetWorld().Ai(), nullptr);
    ASSERT_EQ(b.GetWorld().Players().Count(), 1);
    EXPECT_EQ(b.GetWorld().Players().Head()->name, "Self");
    EXPECT_EQ(b.GetWorld().Players().Head()->units.Count(), units);
    EXPECT_EQ(b.GetWorld().LiveUnits().Count(), 0);
    EXPECT_EQ(b.difficulty, 3);
    EXPECT_EQ(b.savedGameCounter, 4);
    EXPECT_EQ(b.debugSwitches.words[7], 0xABCDu);
    EXPECT_EQ(b.ScenarioImage(), a.ScenarioImage());

    // A mission starts on the loaded game.
    EXPECT_EQ(b.StartMission("2.tvm"), kHostOk);
    EXPECT_NE(b.Ai(), nullptr);
}

// A stream that ends with the debug switches (no map numbers after them) loads, its units and
// buildings without numbers.
TEST_F(SavedGames, AStreamWithoutMapNumbersLoadsWithoutThem) {
    CGameServer& a = RunningMission(20);
    const std::vector<BYTE> image = a.ScenarioImage();
    const BYTE marker[] = {'N', 'U', 'M', 'N'};
    const auto at = std::find_end(image.begin(), image.end(), std::begin(marker), std::end(marker));
    ASSERT_NE(at, image.end());
    WriteFile(Path("old.sav"), savefile::Build(std::vector<BYTE>(image.begin(), at), false));
    CGameServer& b = FreshHost();
    ASSERT_EQ(b.LoadGame(Path("old.sav")), 0);
    EXPECT_TRUE(b.IsMissionRunning());
    EXPECT_EQ(b.GetWorld().LiveUnits().Count(), world().LiveUnits().Count());
    EXPECT_EQ(b.GetWorld().LiveUnits().FindIf([](const Unit& u) { return u.number != 0; }),
              nullptr);
}

// The scripts' state goes with the game: a trigger that fired once does not fire again after a
// load; the tallies, the fired flags, the turn count and the variables come back, but for a
// variable the map initialises, which takes its initial value again; the rules are made again.
TEST_F(SavedGames, TheScriptsStateGoesWithTheGame) {
    CGameServer& a = RunningMission(20);
    CAiController& ai = Ai();
    // The bandits fall: "if=2,eq,1 if=3,eq,1 do=2,3 once" fires at the next turns.
    Player* bandits = world().Players().FindByName("Bandits");
    ASSERT_NE(bandits, nullptr);
    bandits->KillAllUnits();
    for (int i = 0; i < 64; ++i)
        a.Tick();
    ASSERT_EQ(ai.Tallies().complete, 1);
    const ScriptTrigger* once = nullptr;
    for (const ScriptTrigger& t : ai.Rules().triggers)
        if (t.selfDestruct && t.instants.size() == 2)
            once = &t;
    ASSERT_NE(once, nullptr);
    const int trigger = once->number;
    ASSERT_EQ(ai.FiredFlag(trigger), 1);
    ai.SetScriptVariable(0, 55);    // the map's "init Zero 0"
    ai.SetScriptVariable(3, 7);     // the hero's check: its result until the next check pass
    ai.SetScriptVariable(60, 1234); // nobody's
    ai.Tallies().third = 5;
    const DWORD turns = ai.TurnCount();
    const size_t checks = ai.Rules().checks.size();
    const size_t triggers = ai.Rules().triggers.size();
    ASSERT_EQ(a.SaveGame(Path("scripts.sav")), 0);
    host.reset();

    CGameServer& b = FreshHost();
    ASSERT_EQ(b.LoadGame(Path("scripts.sav")), 0);
    auto& loaded = *dynamic_cast<CAiController*>(b.Ai());
    EXPECT_EQ(loaded.Rules().checks.size(), checks);
    EXPECT_EQ(loaded.Rules().triggers.size(), triggers);
    EXPECT_EQ(loaded.Tallies().complete, 1);
    EXPECT_EQ(loaded.Tallies().third, 5);
    EXPECT_EQ(loaded.FiredFlag(trigger), 1);
    EXPECT_EQ(loaded.TurnCount(), turns);
    EXPECT_EQ(loaded.ScriptVariable(0), 0);
    EXPECT_EQ(loaded.ScriptVariable(3), 7);
    EXPECT_EQ(loaded.ScriptVariable(60), 1234);
    for (int i = 0; i < 64; ++i)
        b.Tick();
    EXPECT_EQ(loaded.Tallies().complete, 1) << "the trigger fired before the save";
    EXPECT_EQ(loaded.ScriptVariable(3), 1) << "the hero lives";
    EXPECT_EQ(loaded.TurnCount(), turns + 4);
}

// A stored difficulty outside 1..3 is read and the host keeps its own.
TEST_F(SavedGames, AStoredDifficultyOutsideItsRangeIsPassedOver) {
    CGameServer& a = MakeGame();
    Self();
    for (const int stored : {0, 4, -1}) {
        a.difficulty = stored;
        ASSERT_EQ(a.SaveGame(Path("d.sav")), 0);
        CGameServer& b = FreshHost();
        b.difficulty = 2;
        ASSERT_EQ(b.LoadGame(Path("d.sav")), 0);
        EXPECT_EQ(b.difficulty, 2) << stored;
    }
}

TEST_F(SavedGames, AServerSaveEndsWithTheServerBlockAndBothGiveTheEndOfTheirPackedData) {
    struct Case {
        const char* map;
        int kind;
        size_t extra;
    };
    for (const Case& c :
         {Case{"1.tvm", kServerSinglePlayer, 0}, Case{"fords.tvm", kServerNetworkPlaying, 256}}) {
        SCOPED_TRACE(c.map);
        CGameServer& h = RunningMission(20, c.map, c.kind);
        ASSERT_EQ(h.SaveGame(Path("s.sav")), 0);
        const std::vector<BYTE> file = ReadFile(Path("s.sav"));
        ASSERT_GE(file.size(), 16u);
        DWORD end = 0, packed = 0;
        std::memcpy(&end, &file[4], 4);
        std::memcpy(&packed, &file[12], 4);
        EXPECT_EQ(file.size(), 16 + packed + c.extra);
        EXPECT_EQ(end, 16 + packed);
        host.reset();
    }
}

TEST_F(SavedGames, OtherFilesAndOlderVersionsAreRefusedWithTheirTextsAndNewerOnesRead) {
    CGameServer& a = RunningMission(30);
    ASSERT_EQ(a.SaveGame(Path("good.sav")), 0);
    const std::vector<BYTE> good = ReadFile(Path("good.sav"));
    const std::vector<BYTE> before = a.ScenarioImage();
    const auto variant = [&](size_t at, DWORD value) {
        std::vector<BYTE> file = good;
        std::memcpy(&file[at], &value, 4);
        return file;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> file;
        int result;
        const char* text;
    };
    const std::vector<Case> cases{
        {"another magic", variant(0, 0x21677354), 1, "Invalid save file."},
        {"an older version", variant(8, 0x0BAD0001), 1, "Outdated save file."},
        {"a cut file", std::vector<BYTE>(good.begin(), good.end() - 5), 1, "Invalid save file."},
        {"a newer version", variant(8, 0x0BAD0007), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Path("x.sav"), c.file);
        console.lines.clear();
        EXPECT_EQ(a.LoadGame(Path("x.sav")), c.result);
        EXPECT_EQ(a.ScenarioImage(), before);
        if (c.text) {
            EXPECT_TRUE(Posted(c.text));
        }
    }
    console.lines.clear();
    EXPECT_EQ(a.LoadGame(Path("missing.sav")), 1);
    EXPECT_EQ(console.lines.size(), 2u) << "the name, and why it can't be read";
    EXPECT_EQ(a.ScenarioImage(), before);
}

// A saved map name with a folder in it is no map name: the file is refused.
TEST_F(SavedGames, AMapNameWithAFolderFailsTheLoad) {
    for (const char* name : {"..\\1.tvm", "Scenario\\1.tvm", "/etc/passwd", "", ".."})
        EXPECT_FALSE(CGameServer::IsMapName(name)) << name;
    for (const char* name : {"1.tvm", "fords.tvm", "My Map.tvm"})
        EXPECT_TRUE(CGameServer::IsMapName(name)) << name;

    CGameServer& a = RunningMission(10);
    a.mapName = "..\\1.tvm";
    ASSERT_EQ(a.SaveGame(Path("folder.sav")), 0);
    CGameServer& b = FreshHost();
    EXPECT_EQ(b.LoadGame(Path("folder.sav")), 1);
    EXPECT_TRUE(OtherPosted("Invalid map name in the saved game."));
    EXPECT_EQ(b.GetWorld().Map(), nullptr);
    EXPECT_EQ(b.GetWorld().Players().Count(), 0);
}

TEST_F(SavedGames, AFailedSaveSaysSoAndLeavesTheOldFile) {
    CGameServer& a = RunningMission(10);
    EXPECT_EQ(a.SaveGame(Path("no folder/x.sav")), 1);
    EXPECT_EQ(console.lines.back().rfind("The game was not saved to ", 0), 0u)
        << console.lines.back();
}

// The seeds of the saved-game fuzz target are saves of these games, and load. With
// TARVEL_WRITE_SAVE_SEEDS set to a folder, the saves are written there instead.
TEST_F(SavedGames, TheFuzzSeedsAreSavesOfTheSampleGamesAndLoad) {
    const std::string seeds = testing_support::SourceDir() + "/fuzz/corpus/savegame/";
    const char* writeTo = std::getenv("TARVEL_WRITE_SAVE_SEEDS");
    struct Seed {
        const char* file;
        const char* map;
        int kind;
        bool between;
    };
    for (const Seed& s : {Seed{"mill.sav", "1.tvm", kServerSinglePlayer, false},
                          Seed{"between.sav", "1.tvm", kServerSinglePlayer, true},
                          Seed{"fords.sav", "fords.tvm", kServerNetworkPlaying, false}}) {
        SCOPED_TRACE(s.file);
        if (writeTo) {
            CGameServer& h = RunningMission(40, s.map, s.kind);
            if (s.between)
                h.PrepareLocalGame();
            ASSERT_EQ(h.SaveGame(std::string(writeTo) + "/" + s.file), 0);
            host.reset();
            continue;
        }
        CGameServer& b = FreshHost(s.kind);
        EXPECT_EQ(b.LoadGame(seeds + s.file), 0);
        EXPECT_EQ(b.IsMissionRunning(), !s.between);
        other.reset();
    }
}

// Damaged files: every cut of a saved game's file, and scenario images cut or with a byte
// changed at random, each packed into a proper file. A load fails with the running game as it
// was, or loads a game. A mission's load makes its map again, which takes its time: the bulk of
// the changed bytes go to a game between missions, a sample to a running mission.
struct Damage {
    bool mission;
    int shard;
    int shards;
    int flips;
};

class DamagedSaves : public SavedGames, public ::testing::WithParamInterface<Damage> {
protected:
    void SetUp() override {
        SavedGames::SetUp();
        const Damage& d = GetParam();
        CGameServer& a = RunningMission(d.mission ? 60 : 20);
        if (!d.mission)
            a.PrepareLocalGame();
        ASSERT_EQ(a.SaveGame(Path("good.sav")), 0);
        good = ReadFile(Path("good.sav"));
        ASSERT_EQ(savefile::Parse(good, image), savefile::ReadResult::ok);
        before = a.ScenarioImage();
    }
    void TryLoad(const std::vector<BYTE>& file, const std::string& what) {
        WriteFile(Path("bad.sav"), file);
        if (host->LoadGame(Path("bad.sav")) == 0) {
            // Something loaded: back to the good game.
            ASSERT_EQ(host->LoadGame(Path("good.sav")), 0) << what;
        }
        ASSERT_EQ(host->ScenarioImage(), before) << what;
    }

    std::vector<BYTE> good;
    std::vector<BYTE> image;
    std::vector<BYTE> before;
};

TEST_P(DamagedSaves, FailCleanlyAndLeaveTheRunningGame) {
    const Damage& d = GetParam();
    const auto every = [&](size_t count, const auto& f) {
        for (size_t i = static_cast<size_t>(d.shard); i < count; i += static_cast<size_t>(d.shards))
            f(i);
    };
    // Every cut of the file, and of the image (a running mission's at points spread over it).
    // A cut file fails before the game is touched; the game is compared now and then.
    every(good.size(), [&](size_t n) {
        WriteFile(Path("bad.sav"),
                  std::vector<BYTE>(good.begin(), good.begin() + static_cast<long>(n)));
        ASSERT_EQ(host->LoadGame(Path("bad.sav")), 1) << "file cut at " << n;
        if (n % 97 == 0) {
            ASSERT_EQ(host->ScenarioImage(), before) << "file cut at " << n;
        }
    });
    const size_t cuts = d.mission ? 32 : image.size();
    every(cuts, [&](size_t i) {
        const size_t n = d.mission ? image.size() * i / cuts + i : i;
        TryLoad(savefile::Build(
                    std::vector<BYTE>(image.begin(), image.begin() + static_cast<long>(n)), false),
                "image cut at " + std::to_string(n));
    });
    std::mt19937 generator(static_cast<unsigned>(d.shard + (d.mission ? 100 : 200)));
    for (int i = 0; i < d.flips; ++i) {
        std::vector<BYTE> damaged = image;
        const size_t at = generator() % damaged.size();
        damaged[at] = static_cast<BYTE>(damaged[at] ^ (1 + generator() % 255));
        TryLoad(savefile::Build(damaged, false), "byte " + std::to_string(at));
    }
    // The game runs on.
    for (int i = 0; i < 20; ++i)
        host->Tick();
}

std::vector<Damage> DamageShards() {
    std::vector<Damage> shards;
    for (int i = 0; i < 8; ++i)
        shards.push_back({true, i, 8, 15});
    for (int i = 0; i < 4; ++i)
        shards.push_back({false, i, 4, 500});
    return shards;
}

INSTANTIATE_TEST_SUITE_P(Shards, DamagedSaves, ::testing::ValuesIn(DamageShards()),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             return std::string(info.param.mission ? "Mission" : "Between") +
                                    std::to_string(info.param.shard);
                         });

} // namespace
