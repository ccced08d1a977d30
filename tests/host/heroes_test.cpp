// Heroes: the statistics' point cost, premade heroes from a client's choice and the checks of
// the choice, a fallen hero revived before its player enters, and the army and the mission's
// extra humans placed round the drop cell.
#include <cmath>

#include "host/levelscale.h"
#include "tests/host/joinfixture.h"
#include "world/lists/itemlist.h"
#include "world/objects/human.h"
#include "world/objects/item.h"

using namespace host_test;

namespace {

class HeroTest : public JoinTest {
protected:
    // A host of the kind with a started mission and a client's player.
    Player& Start(int kind) {
        CGameServer& h = MakeHost(kind);
        EXPECT_EQ(h.StartMission("1.tvm"), kHostOk);
        connection = &Connect(1);
        Join(*connection, kind == kServerSinglePlayer ? "Self" : "Anna");
        Received(1);
        return *world().Players().FindById(connection->GetPlayerId());
    }
    Humanoid& HeroOf(Player& p) {
        Unit* hero = p.hero.Get();
        EXPECT_NE(hero, nullptr);
        return dynamic_cast<Humanoid&>(*hero);
    }
    static std::array<int, 4> Statistics(const Humanoid& h) {
        return {h.OwnStatistic(0), h.OwnStatistic(1), h.OwnStatistic(2), h.OwnStatistic(3)};
    }
    static bool HasItem(Unit& u, const std::string& name) {
        ItemList::Iter it;
        for (Item* item = it.First(u.Bag()); item; item = it.Next())
            if (NameOf(*item) == name)
                return true;
        return false;
    }
    static std::string NameOf(const Item& item) {
        return item.staticRow ? item.staticRow->name : std::string();
    }
    // A unit of the template owned by the player in a group of its own, off the map.
    Unit& AddArmyUnit(Player& p, const char* templateName) {
        auto unit = std::make_unique<Unit>(world(), CLocation(1, 1, world().Map()), templateName, &p);
        auto group = std::make_unique<UnitGroup>();
        Unit* u = group->AddUnit(std::move(unit));
        p.groups.Add(std::move(group));
        p.units.Add(*u);
        return *u;
    }

    CBufferManager* connection = nullptr;
};

} // namespace

TEST(LevelScale, CostsOfStatistics) {
    EXPECT_EQ(LevelScale(1), 0);
    EXPECT_EQ(LevelScale(25), 10);
    EXPECT_EQ(LevelScale(34), 35);
    EXPECT_EQ(LevelScale(35), 40);
    EXPECT_EQ(4 * LevelScale(34), kHeroStatisticPoints);
    // A byte's largest value costs far more than the budget, and four of them still add up.
    EXPECT_EQ(LevelScale(255), kLevelScaleCap);
    EXPECT_GT(4 * LevelScale(255), kHeroStatisticPoints);
}

TEST_F(HeroTest, TheStatisticsMustKeepToTheBudget) {
    struct Case {
        BYTE value;
        int expected;
    };
    for (const Case& c : {Case{34, 34}, Case{35, 25}, Case{20, 20}, Case{255, 25}}) {
        SCOPED_TRACE(int{c.value});
        Player& p = Start(kServerNetwork);
        ChooseHero(*connection, c.value, c.value, c.value, c.value, 2, 0x01);
        Humanoid& hero = HeroOf(p);
        EXPECT_EQ(Statistics(hero), (std::array<int, 4>{c.expected, c.expected, c.expected,
                                                          c.expected}));
        EXPECT_EQ(hero.hitPoints, hero.maxHitPoints);
        EXPECT_EQ(hero.mana, hero.maxMana);
        EXPECT_EQ(hero.templateName, "Anna");
        EXPECT_EQ(hero.Owner(), &p);
        EXPECT_NE(hero.Id(), 0);
        EXPECT_TRUE(p.units.Contains(&hero));
        ASSERT_NE(hero.Group(), nullptr);
        // It waits on the parking cell, and its client hears of it before the tick.
        EXPECT_EQ(hero.location.X(), 8);
        const std::vector<int> types = notify_test::TypesOf(Received(1));
        ASSERT_FALSE(types.empty());
        EXPECT_EQ(types.back(), MsgTick);
        EXPECT_NE(std::find(types.begin(), types.end(), MsgUnitUpdate), types.end());
        EndGame();
    }
}

TEST_F(HeroTest, TheLooksPickTemplateAndFaceAndABadChoiceMakesTheDefaultHero) {
    struct Case {
        BYTE skill;
        BYTE looks;
        int typeCode;
        int level;
    };
    for (const Case& c : {
             Case{1, 0x00, kHeroFighterKind, 5},           // ".f5" on the male fighter
             Case{3, 0x83, kHeroFighterKind + 1, 3},       // a woman fighter, face 3
             Case{6, 0x42, kHeroManaCasterKind, 2},        // a mage, face 2
             Case{7, 0xC6, kHeroManaCasterKind + 1, 6},    // a sorceress, face 6
             Case{0, 0x83, kHeroFighterKind, 1},           // no main skill: the default
             Case{11, 0x83, kHeroFighterKind, 1},          // skill past the schools
             Case{2, 0x80 | 40, kHeroFighterKind, 1},      // a face the heroes don't have
         }) {
        SCOPED_TRACE(int{c.looks});
        Player& p = Start(kServerNetwork);
        ChooseHero(*connection, 30, 30, 30, 30, c.skill, c.looks);
        Humanoid& hero = HeroOf(p);
        EXPECT_EQ(hero.typeCode, c.typeCode);
        EXPECT_EQ(hero.level, c.level);
        if (c.level == 1) {
            EXPECT_EQ(Statistics(hero), (std::array<int, 4>{25, 25, 25, 25}));
        }
        EndGame();
    }
}

TEST_F(HeroTest, QuestDocumentsAndTheHostsHeroOptions) {
    Player& single = Start(kServerSinglePlayer);
    ChooseHero(*connection, 30, 30, 30, 30, 1, 0x01);
    EXPECT_TRUE(HasItem(HeroOf(single), "Quest Documents"));
    EndGame();

    MakeHost(kServerNetwork);
    host->options.heroOptions = {1, 0, 0, 1, 0};
    ASSERT_EQ(host->StartMission("1.tvm"), kHostOk);
    connection = &Connect(1);
    Join(*connection, "Anna");
    ChooseHero(*connection, 30, 30, 30, 30, 1, 0x01);
    Player& anna = *world().Players().FindById(16);
    Humanoid& hero = HeroOf(anna);
    EXPECT_FALSE(HasItem(hero, "Quest Documents"));
    EXPECT_EQ(hero.speed, 64);
    EXPECT_TRUE(hero.weapon && NameOf(*hero.weapon) == "PlasmaSword");
}

TEST_F(HeroTest, AFallenHeroIsRevivedOnlyBeforeItsPlayerEnters) {
    loader.dropCells = {PackCell(20, 20)};
    Player& p = Start(kServerNetwork);
    ChooseHero(*connection, 30, 30, 30, 30, 1, 0x01);
    Humanoid& hero = HeroOf(p);
    hero.skillExperience[1] = 1000;
    // Chosen again while alive: the same hero, unchanged.
    ChooseHero(*connection, 20, 20, 20, 20, 3, 0x83);
    EXPECT_EQ(p.hero.Get(), &hero);
    EXPECT_EQ(Statistics(hero), (std::array<int, 4>{30, 30, 30, 30}));

    // It falls: the corpses take it from its group.
    const auto fall = [&] {
        std::unique_ptr<Unit> corpse = hero.Group()->RemoveUnit(hero);
        p.units.Remove(&hero);
        hero.hitPoints = -50;
        hero.decayStage = 2;
        world().Corpses().Add(std::move(corpse));
    };
    fall();
    ChooseHero(*connection, 30, 30, 30, 30, 1, 0x01);
    EXPECT_EQ(p.hero.Get(), &hero);
    EXPECT_EQ(hero.decayStage, 0);
    EXPECT_EQ(hero.hitPoints, hero.maxHitPoints);
    EXPECT_EQ(hero.mana, hero.maxMana);
    EXPECT_EQ(hero.skillExperience[1], 900);
    EXPECT_FALSE(world().Corpses().Contains(&hero));
    EXPECT_TRUE(p.units.Contains(&hero));
    ASSERT_NE(hero.Group(), nullptr);

    // Once the player has entered, a choice revives nothing.
    Enter(*connection, 0);
    ASSERT_EQ(p.entered, 1);
    fall();
    ChooseHero(*connection, 30, 30, 30, 30, 1, 0x01);
    EXPECT_NE(hero.decayStage, 0);
    EXPECT_TRUE(world().Corpses().Contains(&hero));
}

TEST_F(HeroTest, TheArmyIsPlacedRoundTheDropCell) {
    struct Case {
        int armySize;
        int radius; // max(5, sqrt(n) + 4) with the hero
    };
    for (const Case& c : {Case{2, 5}, Case{29, 9}}) {
        SCOPED_TRACE(c.armySize);
        loader.dropCells = {PackCell(30, 31)};
        Player& p = Start(kServerNetwork);
        ChooseHero(*connection, 30, 30, 30, 30, 1, 0x01);
        for (int i = 0; i < c.armySize; ++i)
            AddArmyUnit(p, "Wolf");
        ASSERT_EQ(p.units.Count(), c.armySize + 1);
        ASSERT_EQ(static_cast<int>(std::max(5.0, std::sqrt(c.armySize + 1.0) + 4)), c.radius);
        host->PlaceArrivingHero(p);
        Unit* hero = p.hero.Get();
        EXPECT_EQ(hero->location.X(), 30);
        EXPECT_EQ(hero->location.Y(), 31);
        TokenListIter it;
        for (Unit* u = it.First(p.units); u; u = it.Next()) {
            // The square of side r round the drop cell (its odd cell on the far side).
            EXPECT_LE(std::abs(u->location.X() - 30), c.radius - c.radius / 2);
            EXPECT_LE(std::abs(u->location.Y() - 31), c.radius - c.radius / 2);
            EXPECT_TRUE(world().LiveUnits().Contains(u));
            EXPECT_EQ(world().Map()->UnitAt(u->location.Packed()), u);
        }
        EXPECT_FALSE(Posted("Warning - no drop location in .tvm - random used"));
        // Placed again, a unit on the map stays where it is.
        ASSERT_TRUE(world().Map()->TeleportUnit(*hero, 12, 13));
        host->PlaceArrivingHero(p);
        EXPECT_EQ(hero->location.X(), 12);
        EndGame();
    }
}

TEST_F(HeroTest, WithoutADropCellARandomOneIsUsedWithAWarning) {
    Player& p = Start(kServerNetwork);
    ChooseHero(*connection, 30, 30, 30, 30, 1, 0x01);
    host->PlaceArrivingHero(p);
    EXPECT_TRUE(Posted("Warning - no drop location in .tvm - random used"));
    // On the map's playable cells even where the map is smaller than the random range.
    const CWorldMap& map = *world().Map();
    EXPECT_TRUE(map.IsInside(p.hero->location.X(), p.hero->location.Y()));
    EXPECT_FALSE(Posted("Error - can't place hero from previous mission on map."));

    // A multiplayer player's own drop cell comes first.
    console.lines.clear();
    loader.dropCells = {PackCell(40, 40)};
    Unit* hero = p.hero.Get();
    world().Map()->RemoveUnit(*hero);
    p.dropCell = PackCell(25, 26);
    host->PlaceArrivingHero(p);
    EXPECT_EQ(hero->location.X(), 25);
    EXPECT_EQ(hero->location.Y(), 26);
    EXPECT_FALSE(Posted("Warning - no drop location in .tvm - random used"));
}

TEST_F(HeroTest, TheMissionsExtraHumansArriveWithThePlayer) {
    loader.dropCells = {PackCell(30, 30)};
    loader.humans = std::vector<ArrivingHumansRow>{
        {"Militia#1", 2, -1, 0, 4},   // two with bag 1, round the drop cell
        {"Wolf", 1, 50, 50, 3},       // a plain unit at its own place
        {"No Such Thing", 1, -1, 0, 4},
    };
    Player& p = Start(kServerSinglePlayer);
    ChooseHero(*connection, 30, 30, 30, 30, 1, 0x01);
    const int before = p.units.Count();
    host->PlaceArrivingHero(p);
    EXPECT_EQ(p.units.Count(), before + 3);
    int militia = 0;
    int wolves = 0;
    TokenListIter it;
    for (Unit* u = it.First(p.units); u; u = it.Next()) {
        if (u == p.hero.Get())
            continue;
        EXPECT_EQ(u->Owner(), &p);
        EXPECT_EQ(u->Group(), p.groups.Head());
        EXPECT_NE(u->Id(), 0);
        EXPECT_TRUE(HasItem(*u, "Quest Documents"));
        if (u->location.X() >= 45) {
            ++wolves;
            EXPECT_LE(std::abs(u->location.X() - 50), 2);
        } else {
            ++militia;
            EXPECT_LE(std::abs(u->location.X() - 30), 4);
        }
    }
    EXPECT_EQ(militia, 2);
    EXPECT_EQ(wolves, 1);
    EXPECT_EQ(loader.heroBags.size(), 2u);
    EXPECT_EQ(loader.heroBags[0].second, 1);
    EXPECT_EQ(ai.idled, 3);

    // With the escort option they go along with the hero.
    EndGame();
    loader.heroBags.clear();
    loader.humans = std::vector<ArrivingHumansRow>{{"Militia", 1, -1, 0, 4}};
    MakeHost(kServerNetwork);
    host->options.heroOptions[4] = 1;
    ASSERT_EQ(host->StartMission("1.tvm"), kHostOk);
    connection = &Connect(1);
    Join(*connection, "Anna");
    ChooseHero(*connection, 30, 30, 30, 30, 1, 0x01);
    Player& anna = *world().Players().FindById(16);
    host->PlaceArrivingHero(anna);
    ASSERT_EQ(ai.accompanying.size(), 1u);
    EXPECT_EQ(ai.accompanying[0].second, anna.hero.Get()->Id());
    EXPECT_TRUE(loader.heroBags.empty());
}
