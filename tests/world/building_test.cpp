// Buildings made by name and by kind, their regeneration and damage; outposts producing their
// group; shops passing the trade through.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "tests/world/mapfixture.h"
#include "tests/world/worldfakes.h"
#include "world/lists/unitgroup.h"
#include "world/objects/building.h"
#include "world/objects/outpost.h"
#include "world/objects/player.h"
#include "world/staticdata/staticdata.h"

using world_test::MapSource;

namespace {

// Rows of a small building table: name, width, height, byte, hit points, block and cell masks.
struct Row {
    const char* name;
    int values[6];
};
constexpr Row kRows[] = {
    {"House", {2, 2, 7, 200, 0x3, 0xF}},
    {"Tower", {1, 1, 0, 250, 1, 1}},
    {"House", {3, 1, 9, 120, 0x5, 0x7}}, // a later row of the same name wins
};

// A world on recording neighbours with a 40 x 40 map; tables of its own unless the sample
// game's are asked for.
struct Scene : world_test::WorldFixture {
    CStaticData tables;
    world_test::FakeAi ai;
    bool loaded = false;

    explicit Scene(bool sampleTables = false, const MapSource& map = MapSource(40, 40)) {
        if (sampleTables) {
            tables.SetConsole([](const std::string&) {});
            loaded = tables.Load(testing_support::GameDir() + "/World/Data/") == 0;
        } else {
            tables.buildings.Resize(17);
            int r = 1;
            for (const Row& row : kRows) {
                tables.buildings[r].name = row.name;
                tables.buildings[r++].values.assign(std::begin(row.values), std::end(row.values));
            }
            tables.buildings[kBuildingHealingWellKind].name = "Healing Well";
            tables.buildings[kBuildingHealingWellKind].values = {1, 1, 0, 50, 1, 1};
            tables.buildings[kBuildingManaWellKind].name = "Mana Well";
            tables.buildings[kBuildingManaWellKind].values = {1, 1, 0, 50, 1, 1};
        }
        world.SetTables(tables);
        world.SetMap(map.Build());
        world.SetAi(&ai);
    }
    // The AI and the tables go before the world.
    ~Scene() {
        world.SetAi(nullptr);
        world.Buildings().Clear();
    }
    CLocation At(int x, int y) { return CLocation(x, y, world.Map()); }
};

TEST(Building, CreateFindsTheLastRowOfTheNameAndPlacesItsFootprint) {
    struct Case {
        const char* name;
        int kind, width, height, rowByte, hitPoints;
        DWORD blocking, cells;
        const char* console;
    };
    const Case cases[] = {
        {"", 0, 0, 0, 0, 50, 0, 0, nullptr},
        {"H", 0, 0, 0, 0, 50, 0, 0, nullptr},
        {"Castle", 0, 0, 0, 0, 50, 0, 0, "Invalid building Castle created."},
        {"house", 0, 0, 0, 0, 50, 0, 0, "Invalid building house created."},
        {"Tower", 2, 1, 1, 0, 250, 1, 1, nullptr},
        {"House", 3, 3, 1, 9, 120, 0x5, 0x7, nullptr},
    };
    for (const Case& c : cases) {
        Scene s;
        Building b(s.world, s.At(10, 10));
        b.Create(c.name);
        EXPECT_EQ(b.kind, c.kind) << c.name;
        EXPECT_EQ(b.typeCode, c.kind) << c.name;
        EXPECT_EQ(b.staticRow != nullptr, c.kind != 0) << c.name;
        EXPECT_EQ(b.footprintWidth, c.width) << c.name;
        EXPECT_EQ(b.footprintHeight, c.height) << c.name;
        EXPECT_EQ(b.rowByte, c.rowByte) << c.name;
        EXPECT_EQ(b.hitPoints, c.hitPoints) << c.name;
        EXPECT_EQ(b.maxHitPoints, c.hitPoints) << c.name;
        EXPECT_EQ(b.blockingMask, c.blocking) << c.name;
        EXPECT_EQ(b.cellMask, c.cells) << c.name;
        EXPECT_EQ(s.world.Map()->BuildingAt(10, 10), c.kind != 0 ? &b : nullptr) << c.name;
        EXPECT_EQ(s.console.lines,
                  c.console ? std::vector<std::string>{c.console} : std::vector<std::string>{})
            << c.name;
    }
}

TEST(Building, ExplicitSizeTakesEveryCellAndLeavingFreesCellsAndId) {
    Scene s;
    auto made = std::make_unique<Building>(s.world, BYTE{2}, s.At(5, 6), 3, 2);
    EXPECT_EQ(made->footprintWidth, 3);
    EXPECT_EQ(made->footprintHeight, 2);
    EXPECT_EQ(made->cellMask, 0xFFFFFFFFu);
    EXPECT_EQ(made->blockingMask, 0u);
    EXPECT_EQ(made->hitPoints, 250);
    Building* b = made.get();
    const WORD id = s.world.Buildings().AddWithNewId(std::move(made));
    for (int x = 5; x < 8; ++x)
        for (int y = 6; y < 8; ++y)
            EXPECT_EQ(s.world.Map()->BuildingAt(x, y), b) << x << "," << y;
    EXPECT_TRUE(s.world.ObjectIds().IsUsed(id));

    s.world.Buildings().RemoveAndDelete(b);
    EXPECT_FALSE(s.world.ObjectIds().IsUsed(id));
    EXPECT_EQ(s.world.Map()->BuildingAt(6, 7), nullptr);

    // A kind past the table's last row is never set up.
    Building beyond(s.world, BYTE{17}, s.At(20, 20), 1, 1);
    EXPECT_EQ(beyond.typeCode, 0);
    EXPECT_EQ(s.world.Map()->BuildingAt(20, 20), nullptr);
}

TEST(Building, WellsRegainAHitPointEverySixtyRounds) {
    struct Case {
        int kind, hitPoints, round, after;
    };
    const Case cases[] = {
        {kBuildingHealingWellKind, 49, 60, 50}, {kBuildingHealingWellKind, 50, 60, 50},
        {kBuildingHealingWellKind, 49, 59, 49}, {kBuildingManaWellKind, 0, 120, 1},
        {kBuildingManaWellKind, -1, 60, -1},    {1, 49, 60, 49},
    };
    for (const Case& c : cases) {
        Scene s;
        Building b(s.world, BYTE(c.kind), s.At(10, 10), 0, 0);
        b.maxHitPoints = 50;
        b.hitPoints = static_cast<short>(c.hitPoints);
        s.world.roundCounter = static_cast<DWORD>(c.round);
        b.Tick();
        EXPECT_EQ(b.hitPoints, c.after) << c.kind << " " << c.hitPoints << " " << c.round;
        EXPECT_EQ(s.notifier.calls.size(), c.after != c.hitPoints ? 1u : 0u);
    }
}

TEST(Building, TakesOnlyMagicDamageAboveFive) {
    struct Case {
        int min, span;
        std::set<int> possible;
    };
    const Case cases[] = {
        {40, 0, {0}},
        {4, 1, {0}},
        {10, 2, {5, 6, 7}},
    };
    for (const Case& c : cases) {
        std::set<int> seen;
        for (int draw : {0, 11000, 22000, 32767}) {
            Scene s;
            world_test::FixedDraw fixed(draw);
            s.world.Rng().SetSource(&fixed);
            Building b(s.world, s.At(10, 10));
            DamageRecord record;
            record.magicMin = static_cast<BYTE>(c.min);
            record.magicSpan = static_cast<BYTE>(c.span);
            record.physicalMin = 100; // physical damage does nothing to a building
            seen.insert(b.TakeDamage(&record, nullptr));
        }
        EXPECT_EQ(seen, c.possible) << c.min << " " << c.span;
    }
}

// An outpost of a player producing three units of the sample game's wolves.
struct OutpostScene : Scene {
    Player& player;
    Outpost& outpost;
    int wolfRow = 0;

    explicit OutpostScene(const MapSource& map = MapSource(40, 40))
        : Scene(true, map), player(*world.Players().Add(std::make_unique<Player>(world))),
          outpost(static_cast<Outpost&>(
              *world.Buildings().Add(std::make_unique<Outpost>(world, At(20, 20), &player)))) {
        wolfRow = tables.units.FindByName("Wolf");
        ai.calls.clear();
    }
    UnitGroup* Group() {
        return player.groups.FindIf([&](const UnitGroup& g) { return g.tag == outpost.groupTag; });
    }
    int Produced() {
        UnitGroup* g = Group();
        return g ? g->Count() : 0;
    }
    // What the AI was told besides setting up the units made.
    std::vector<std::string> Orders() const {
        std::vector<std::string> orders;
        for (const std::string& call : ai.calls)
            if (call.rfind("SetUpHumanoid", 0) != 0)
                orders.push_back(call);
        return orders;
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i)
            outpost.Tick();
    }
};

TEST(Outpost, ProducesWhenItsGroupIsGoneAndNeverWhileOneUnitLives) {
    OutpostScene s;
    ASSERT_TRUE(s.loaded);
    ASSERT_GT(s.wolfRow, 0);
    s.outpost.SetProduction(s.wolfRow, false, 3, 6);
    EXPECT_EQ(s.outpost.cellMask, 0u);

    s.Ticks(120);
    EXPECT_EQ(s.Produced(), 0);
    s.Ticks(1);
    ASSERT_EQ(s.Produced(), 3);
    for (Unit* u = s.Group()->Head(); u; u = s.Group()->Units().NextAfter(u)) {
        EXPECT_EQ(u->Owner(), &s.player);
        EXPECT_NE(u->Id(), 0);
        EXPECT_TRUE(s.world.LiveUnits().Contains(u));
        EXPECT_TRUE(s.player.units.Contains(u));
        EXPECT_LE(u->location.Distance(s.outpost.location), 3);
    }
    EXPECT_EQ(s.Orders(), std::vector<std::string>{"OrderHold 0"});

    // Two of the three are gone: the last one holds back production however long it waits.
    s.player.RemoveUnit(*s.Group()->Head());
    s.player.RemoveUnit(*s.Group()->Head());
    s.Ticks(1000);
    EXPECT_EQ(s.Produced(), 1);

    s.player.RemoveUnit(*s.Group()->Head());
    s.Ticks(120);
    EXPECT_EQ(s.Produced(), 0);
    s.Ticks(1);
    EXPECT_EQ(s.Produced(), 3);
}

TEST(Outpost, AUnitWithNoPlaceStopsItsLineAndTheInstantRuns) {
    MapSource map(40, 40);
    map.Block(20, 20);
    OutpostScene s(map);
    ASSERT_TRUE(s.loaded);
    s.outpost.SetProduction(s.wolfRow, false, 2, 0); // only the blocked cell
    s.outpost.SetProduction(s.wolfRow, false, 2, 6);
    s.outpost.instant = 4;
    const int freeIds = s.world.ObjectIds().FreeCount();
    s.Ticks(121);
    EXPECT_EQ(s.Produced(), 2);
    EXPECT_EQ(s.world.ObjectIds().FreeCount(), freeIds - 2);
    EXPECT_EQ(s.Orders(), (std::vector<std::string>{"OrderHold 0", "ExecuteInstant 4"}));
}

// A shop in a multiplayer mission with one customer of a player in the mission, standing on the
// map as the game stands a new unit: placed at its cell, among the live units and its player's.
struct ShopScene : Scene {
    Player& player{*world.Players().Add(std::make_unique<Player>(world))};
    std::unique_ptr<Unit> owned{std::make_unique<Unit>(world, At(21, 21), &player)};
    Unit& customer{*owned};
    Shop& shop{
        static_cast<Shop&>(*world.Buildings().Add(std::make_unique<Shop>(world, At(20, 20))))};

    ShopScene() {
        world.multiplayerMission = true;
        player.inMission = 1;
        shop.id = 40;
        customer.id = 41;
        placed = customer.PlaceNear(21, 21, 0);
        world.LiveUnits().Add(customer);
        player.units.Add(customer);
    }
    bool placed = false;
    // The unit standing at the customer's cell, if any.
    const Unit* OnCustomersCell() const {
        return world.Map()->UnitAt(PackCell(customer.location.X(), customer.location.Y()));
    }
};

TEST(Shop, CustomersLeaveTheMapInsideAndComeBackWhenTheyGo) {
    ShopScene s;
    ASSERT_TRUE(s.placed);
    ASSERT_EQ(s.OnCustomersCell(), &s.customer) << "the customer stands on the map";
    ASSERT_TRUE(s.world.LiveUnits().Contains(&s.customer));
    s.shop.SetMaxPrice(500);
    EXPECT_EQ(s.shop.Trade().MaxPrice(), 500);

    ASSERT_TRUE(s.shop.Enter(s.customer));
    EXPECT_NE(s.customer.flags & kUnitOffMap, 0);
    EXPECT_FALSE(s.world.LiveUnits().Contains(&s.customer));
    EXPECT_EQ(s.OnCustomersCell(), nullptr) << "its cell is free while it is inside";
    ASSERT_NE(s.shop.Trade().FindInstance(s.customer), nullptr);

    // The player left the mission: the shop's tick sends the customer out and back on the map.
    s.player.inMission = 0;
    s.notifier.calls.clear();
    s.shop.Tick();
    EXPECT_EQ(s.shop.Trade().CustomerCount(), 0);
    EXPECT_EQ(s.customer.flags & kUnitOffMap, 0);
    EXPECT_TRUE(s.world.LiveUnits().Contains(&s.customer));
    EXPECT_EQ(s.OnCustomersCell(), &s.customer) << "back on the map";
    EXPECT_EQ(s.customer.location.X(), 21);
    EXPECT_EQ(s.customer.location.Y(), 21);
    // Everyone hears of the shop again.
    EXPECT_EQ(s.notifier.calls.back(), "SendTokenChange " + std::to_string(s.shop.Id()) + " 0");

    // A unit that is not inside stays where it is.
    s.notifier.calls.clear();
    s.shop.Leave(s.customer);
    EXPECT_TRUE(s.notifier.calls.empty());
}

} // namespace
