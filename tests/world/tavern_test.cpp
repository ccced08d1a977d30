// Taverns: the level's prices and classes, the offer, hires and their refusals, and the
// refund of provisional hires.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "tests/world/mapfixture.h"
#include "tests/world/worldfakes.h"
#include "world/lists/unitgroup.h"
#include "world/objects/player.h"
#include "world/objects/tavern.h"
#include "world/staticdata/staticdata.h"

namespace {

TEST(Tavern, LevelFactorAndClassGoByTens) {
    struct Case {
        int level, factor, levelClass;
    };
    // Mostly the edges of the bands. Factor and class are separate: levels 10 to 29 already have
    // class 1 but still factor 0. From 160 on both are 0 again.
    const Case cases[] = {
        {-5, 0, 0},     {9, 0, 0},       {10, 0, 1},    {29, 0, 1},     {30, 10, 1},
        {49, 15, 1},    {59, 20, 1},     {60, 40, 2},   {79, 60, 2},    {89, 80, 2},
        {99, 100, 2},   {100, 600, 3},   {119, 800, 3}, {129, 1000, 3}, {130, 6000, 4},
        {149, 8000, 4}, {159, 10000, 4}, {160, 0, 0},   {65535, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LevelFactor(c.level), c.factor) << c.level;
        EXPECT_EQ(LevelClass(c.level), c.levelClass) << c.level;
    }
    // The name is built from the NPC index in two digits and the class of the level: level 35 has
    // class 1 and level 155 has class 4.
    EXPECT_EQ(TavernNpcName(3, 35), "NPC03_1");
    EXPECT_EQ(TavernNpcName(15, 155), "NPC15_4");
}

// Two taverns on the sample game's tables and a player with money; the fake catalogue's
// entry i costs 100 x i at first and 10 x i per unit.
struct TavernScene : world_test::WorldFixture {
    CStaticData tables;
    bool loaded = false;
    // These refer to objects owned by the world's lists, so a reference dangles once its object is
    // removed there.
    Player& player;
    Player& other;
    Tavern& tavern;
    Tavern& second;

    // The references are bound before the body runs, when there is no map yet. That works because
    // AddTavern gives its location a null map.
    TavernScene()
        : player(*world.Players().Add(std::make_unique<Player>(world))),
          other(*world.Players().Add(std::make_unique<Player>(world))), tavern(AddTavern(10)),
          second(AddTavern(30)) {
        tables.SetConsole([](const std::string&) {});
        // Load returns 0 on success. The result is kept in a flag because a constructor can't use
        // a fatal assertion, so each test asserts it before going on.
        loaded = tables.Load(testing_support::GameDir() + "/World/Data/") == 0;
        world.SetTables(tables);
        world.SetMap(world_test::MapSource(40, 40).Build());
        // The vector counts from 0 and the NPC indexes from 1, so index 3 finds its prices {300,
        // 30} at position 2.
        for (int i = 1; i <= 15; ++i)
            host.npcPrices.push_back({100 * i, 10 * i});
        player.money = 100000;
        other.money = 100000;
    }
    Tavern& AddTavern(int x) {
        return static_cast<Tavern&>(
            *world.Buildings().Add(std::make_unique<Tavern>(world, CLocation(x, 10, nullptr))));
    }
    // Takes the map from the world at the time of the call, so it is of use only after SetMap.
    CLocation Door() const { return CLocation(11, 12, world.Map()); }
    int UnitsOf(const Player& p, int npcIndex) const {
        int n = 0;
        for (int i = 0; i < p.units.Count(); ++i)
            n += p.units.At(i)->npcIndex == npcIndex;
        return n;
    }
};

TEST(Tavern, OfferHoldsEveryKindUnderItsSampleName) {
    // One level for each class from 0 to 4.
    for (int level : {5, 35, 75, 115, 155}) {
        TavernScene s;
        ASSERT_TRUE(s.loaded);
        s.tavern.ShowOffer(s.Door(), s.player, level);
        // A slot number is the NPC index itself, so slot 0 stays empty.
        EXPECT_EQ(s.tavern.Offered(0), nullptr);
        for (int slot = 1; slot < Tavern::kOfferSlots; ++slot) {
            const Unit* u = s.tavern.Offered(slot);
            ASSERT_NE(u, nullptr) << slot;
            EXPECT_EQ(u->npcIndex, slot);
            EXPECT_EQ(u->Owner(), &s.player);
            EXPECT_NE(u->typeCode, 0) << slot << " at " << level;
            EXPECT_NE(u->Id(), 0);
            // Each offered unit must have been announced under its own id, with the full mask.
            EXPECT_NE(std::find(s.notifier.calls.begin(), s.notifier.calls.end(),
                                "SendUnitUpdate " + std::to_string(u->Id()) + " 0xFFFFFFFF"),
                      s.notifier.calls.end());
        }
        // The streamed text is evaluated only when the check fails, that is, when there is a line
        // for front() to return.
        EXPECT_TRUE(s.console.lines.empty()) << s.console.lines.front();
    }
}

// The people offered and hired carry the name the NPC catalogue gives their kind, made from the
// humans row of the level all the same; a kind the catalogue does not name keeps the row's name,
// and the machines their own.
TEST(Tavern, PeopleCarryTheNameTheCatalogueGivesTheirKind) {
    TavernScene s;
    ASSERT_TRUE(s.loaded);
    // Position i names NPC index i + 1, so "Marta" belongs to index 1 and "Grom's men" to index 5.
    // Index 1 is a machine, and the check on slot 1 shows that "Marta" is ignored there.
    s.host.npcNames.assign(15, "");
    s.host.npcNames[0] = "Marta";
    s.host.npcNames[4] = "Grom's men";
    s.tavern.ShowOffer(s.Door(), s.player, 35);
    ASSERT_NE(s.tavern.Offered(5), nullptr);
    EXPECT_EQ(s.tavern.Offered(5)->templateName, "Grom's men");
    ASSERT_NE(s.tavern.Offered(5)->staticRow, nullptr);
    EXPECT_EQ(s.tavern.Offered(5)->staticRow->name, "NPC05_1");
    EXPECT_EQ(s.tavern.Offered(6)->templateName, "NPC06_1");
    EXPECT_EQ(s.tavern.Offered(1)->templateName, "Catapult");
    // The first word of a request is the level and word i is how many of NPC index i to hire. This
    // one asks for two of index 5.
    ASSERT_TRUE(s.tavern.Hire(s.player, {35, 0, 0, 0, 0, 2}));
    // Fatal, so that the loop below can't pass by having no units to look at.
    ASSERT_EQ(s.player.units.Count(), 2);
    for (int i = 0; i < s.player.units.Count(); ++i) {
        EXPECT_EQ(s.player.units.At(i)->npcIndex, 5);
        EXPECT_EQ(s.player.units.At(i)->templateName, "Grom's men");
    }
}

TEST(Tavern, HireChargesTheCataloguePricesTimesTheLevelFactor) {
    TavernScene s;
    ASSERT_TRUE(s.loaded);
    s.tavern.ShowOffer(s.Door(), s.player, 35);
    const int groups = s.player.groups.Count();
    // (1 x 10 + 100) x 10 for a catapult, (2 x 30 + 300) x 10 for two of NPC index 3.
    ASSERT_TRUE(s.tavern.Hire(s.player, {35, 1, 0, 2}));
    // 1100 for the catapult and 3600 for the pair make 4700.
    EXPECT_EQ(s.player.money, 100000 - 4700);
    EXPECT_EQ(s.tavern.PendingTotal(s.player), 4700);
    EXPECT_EQ(s.UnitsOf(s.player, 1), 1);
    EXPECT_EQ(s.UnitsOf(s.player, 3), 2);
    EXPECT_EQ(s.player.units.Count(), 3);
    // Each kind hired gets one group of its own, however many units it has.
    EXPECT_EQ(s.player.groups.Count(), groups + 2);
    EXPECT_EQ(s.tavern.Offered(1), nullptr); // the offer is used up
    EXPECT_FALSE(s.tavern.Hire(s.player, {35, 1}));
}

// Below level 30 and above 159 the factor is 0: the squads are made and cost nothing, and
// talking again refunds nothing and dismisses them.
TEST(Tavern, LevelsWhoseFactorIsZeroHireForNothing) {
    for (int level : {5, 20, 29, 160}) {
        TavernScene s;
        ASSERT_TRUE(s.loaded);
        // With no money at all, any price above 0 would make the hire fail.
        s.player.money = 0;
        s.tavern.ShowOffer(s.Door(), s.player, level);
        const int groups = s.player.groups.Count();
        // The cast is needed because an int that isn't constant can't be narrowed inside a braced
        // list.
        ASSERT_TRUE(s.tavern.Hire(s.player, {WORD(level), 1, 0, 2, 0, 3})) << level;
        EXPECT_EQ(s.player.money, 0) << level;
        EXPECT_EQ(s.tavern.PendingTotal(s.player), 0) << level;
        EXPECT_EQ(s.UnitsOf(s.player, 1), 1) << level;
        EXPECT_EQ(s.UnitsOf(s.player, 3), 2) << level;
        EXPECT_EQ(s.UnitsOf(s.player, 5), 3) << level;
        EXPECT_EQ(s.player.groups.Count(), groups + 3) << level;
        for (int i = 0; i < s.player.units.Count(); ++i)
            EXPECT_NE(s.player.units.At(i)->typeCode, 0) << level;
        // The pending total is 0 here, yet the squads must go, so dismissal can't depend on there
        // being money to refund.
        s.tavern.ShowOffer(s.Door(), s.player, level);
        EXPECT_EQ(s.player.money, 0) << level;
        EXPECT_EQ(s.player.units.Count(), 0) << level;
    }
}

TEST(Tavern, RefusedHiresChangeNothing) {
    struct Case {
        const char* what;
        int offerLevel;
        int money;
        bool otherPlayer;
        std::vector<WORD> request;
    };
    // The level and sixteen counts, with only the last one set: an index past the fifteen kinds on
    // offer.
    std::vector<WORD> sixteen(17, 0);
    sixteen[0] = 35;
    sixteen[16] = 1;
    // Each request breaks a single rule. 4699 is one short of the 4700 that {35, 1, 0, 2} costs.
    // The huge count would cost (65535 x 10 + 100) x 10 = 6554500, well below INT_MAX, so it is
    // the count that is refused and not the purse.
    const Case cases[] = {
        {"wrong level", 35, 100000, false, {36, 1}},
        {"no level", 35, 100000, false, {}},
        {"position 15", 35, 100000, false, sixteen},
        {"too many", 35, 100000, false, {35, 0, 0, Tavern::kMaxHireCount + 1}},
        {"huge count", 35, INT_MAX, false, {35, 65535}},
        {"too poor", 35, 4699, false, {35, 1, 0, 2}},
        {"another's offer", 35, 100000, true, {35, 1}},
    };
    for (const Case& c : cases) {
        TavernScene s;
        ASSERT_TRUE(s.loaded);
        s.player.money = c.money;
        s.tavern.ShowOffer(s.Door(), c.otherPlayer ? s.other : s.player, c.offerLevel);
        // Taken after the offer is made, because the offered units hold ids too. An equal count
        // afterwards shows that a refused hire leaves no id in use.
        const int freeIds = s.world.ObjectIds().FreeCount();
        const int groups = s.player.groups.Count();
        EXPECT_FALSE(s.tavern.Hire(s.player, c.request)) << c.what;
        EXPECT_EQ(s.player.money, c.money) << c.what;
        EXPECT_EQ(s.player.units.Count(), 0) << c.what;
        EXPECT_EQ(s.player.groups.Count(), groups) << c.what;
        EXPECT_EQ(s.tavern.PendingTotal(s.player), 0) << c.what;
        EXPECT_EQ(s.world.ObjectIds().FreeCount(), freeIds) << c.what;
        // The offer survives a refusal, unlike after a successful hire.
        EXPECT_NE(s.tavern.Offered(3), nullptr) << c.what;
    }
}

TEST(Tavern, OfferAndHiresGiveTheirIdsBack) {
    TavernScene s;
    ASSERT_TRUE(s.loaded);
    const int freeIds = s.world.ObjectIds().FreeCount();
    s.tavern.ShowOffer(s.Door(), s.player, 75);
    EXPECT_EQ(s.world.ObjectIds().FreeCount(), freeIds - 15);
    s.tavern.ShowOffer(s.Door(), s.player, 75); // the old offer's ids come back
    EXPECT_EQ(s.world.ObjectIds().FreeCount(), freeIds - 15);
    ASSERT_TRUE(s.tavern.Hire(s.player, {75, 0, 1, 0, 0, 2}));
    // The three hired units hold ids, and the rest of the offer has given its ids back.
    EXPECT_EQ(s.world.ObjectIds().FreeCount(), freeIds - 3);
    // Talking again refunds and dismisses the hires, and offers anew.
    s.tavern.ShowOffer(s.Door(), s.player, 75);
    // The factor at level 75 is 60, so the hires cost (20 + 200) x 60 + (2 x 50 + 500) x 60 =
    // 49200, and all of it comes back.
    EXPECT_EQ(s.player.money, 100000);
    EXPECT_EQ(s.player.units.Count(), 0);
    EXPECT_EQ(s.world.ObjectIds().FreeCount(), freeIds - 15);
    // Deleting the tavern also releases the offer it still holds. s.tavern must not be used after
    // this.
    s.world.Buildings().RemoveAndDelete(&s.tavern);
    EXPECT_EQ(s.world.ObjectIds().FreeCount(), freeIds);
}

TEST(Tavern, OnlyThisTavernsProvisionalHiresAreRefunded) {
    TavernScene s;
    ASSERT_TRUE(s.loaded);
    // A hire confirmed long ago: a unit with an NPC index that no tavern keeps.
    std::unique_ptr<UnitGroup> made = s.player.groups.NewGroup();
    UnitGroup& earlier = *s.player.groups.Add(std::move(made));
    // The group owns the unit, while the player's list is given a reference to it. The NPC index
    // makes it look like a hire, so a refund that went by the index alone would dismiss it too.
    Unit& veteran = *earlier.AddUnit(std::make_unique<Unit>(s.world, s.Door(), &s.player));
    veteran.npcIndex = 4;
    s.player.units.Add(veteran);

    s.tavern.ShowOffer(s.Door(), s.player, 35);
    ASSERT_TRUE(s.tavern.Hire(s.player, {35, 0, 0, 1})); // (30 + 300) x 10
    s.second.ShowOffer(s.Door(), s.player, 35);
    ASSERT_TRUE(s.second.Hire(s.player, {35, 0, 1})); // (20 + 200) x 10
    s.other.money = 0;
    // This replaces the tavern's offer, but the first player's provisional hire stays pending.
    s.tavern.ShowOffer(s.Door(), s.other, 35); // another player's talk refunds nobody else
    EXPECT_EQ(s.player.money, 100000 - 3300 - 2200);
    EXPECT_EQ(s.player.units.Count(), 3);

    s.tavern.ShowOffer(s.Door(), s.player, 35);
    // Just the 3300 paid in this tavern returns, while the second tavern keeps its 2200 pending.
    EXPECT_EQ(s.player.money, 100000 - 2200);
    EXPECT_EQ(s.tavern.PendingTotal(s.player), 0);
    EXPECT_EQ(s.second.PendingTotal(s.player), 2200);
    EXPECT_EQ(s.UnitsOf(s.player, 3), 0);
    EXPECT_EQ(s.UnitsOf(s.player, 2), 1);
    EXPECT_EQ(s.UnitsOf(s.player, 4), 1);
    EXPECT_TRUE(s.player.units.Contains(&veteran));
}

} // namespace
