// Every object id taken: what needs a new id is not made, and nothing is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "tests/world/mapfixture.h"
#include "tests/world/tablesfixture.h"
#include "world/lists/buildinglist.h"
#include "world/lists/itemlist.h"
#include "world/lists/sacklist.h"
#include "world/lists/tokenmap.h"
#include "world/objects/building.h"
#include "world/objects/item.h"
#include "world/objects/outpost.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/world.h"

namespace {

struct FullIds : world_test::SampleWorld {
    FullIds() {
        world.SetMap(world_test::MapSource(40, 40).Build());
        world.SetAi(&ai);
        while (world.ObjectIds().Alloc() != 0) {
        }
    }
    ~FullIds() {
        world.SetAi(nullptr);
        world.Buildings().Clear();
    }
    CLocation At(int x, int y) { return CLocation(x, y, world.Map()); }
    int Said() const {
        return static_cast<int>(
            std::count(console.lines.begin(), console.lines.end(), kNoFreeObjectId));
    }
    world_test::FakeAi ai;
};

} // namespace

TEST(FullObjectIds, ListsRefuseWhatWouldNeedAnId) {
    FullIds s;
    World& w = s.world;
    ASSERT_EQ(w.ObjectIds().FreeCount(), 0);

    // A unit stays out of the live units.
    Unit unit(w, s.At(5, 5));
    EXPECT_EQ(w.LiveUnits().AddWithNewId(unit), 0);
    EXPECT_FALSE(w.LiveUnits().Contains(&unit));
    EXPECT_EQ(unit.id, 0u);

    // A building is not kept.
    auto house = std::make_unique<Building>(w, s.At(10, 10));
    const Ref<Building> houseRef(house.get());
    EXPECT_EQ(w.Buildings().AddWithNewId(std::move(house)), 0);
    EXPECT_TRUE(w.Buildings().IsEmpty());
    EXPECT_EQ(houseRef.Get(), nullptr);

    // No new sack: the items and the gold stay with whoever dropped them.
    auto contents = std::make_unique<ItemList>();
    contents->Add(std::make_unique<Item>(w, "Quest Documents"));
    EXPECT_EQ(w.Sacks().DropAt(s.At(12, 12), contents, 50), nullptr);
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->Count(), 1);
    EXPECT_TRUE(w.Sacks().IsEmpty());
    EXPECT_EQ(s.Said(), 3);

    // An id given back is handed out again.
    w.ObjectIds().Free(77);
    EXPECT_EQ(w.LiveUnits().AddWithNewId(unit), 77);
    w.LiveUnits().Remove(&unit);
    EXPECT_EQ(w.ObjectIds().StrayFrees(), 0);
}

TEST(FullObjectIds, AnOutpostProducesNothing) {
    FullIds s;
    ASSERT_TRUE(s.loaded);
    World& w = s.world;
    Player& player = *w.Players().Add(std::make_unique<Player>(w));
    auto made = std::make_unique<Outpost>(w, s.At(20, 20), &player);
    EXPECT_EQ(made->groupTag, 0); // no tag either
    Outpost& outpost = static_cast<Outpost&>(*w.Buildings().Add(std::move(made)));
    outpost.SetProduction(s.tables.units.FindByName("Wolf"), false, 3, 6);
    for (int i = 0; i < 125; ++i)
        outpost.Tick();
    EXPECT_TRUE(w.LiveUnits().IsEmpty());
    EXPECT_TRUE(player.units.IsEmpty());
    // Once ids are free again it produces.
    for (WORD id = 100; id < 110; ++id)
        w.ObjectIds().Free(id);
    for (int i = 0; i < 125; ++i)
        outpost.Tick();
    EXPECT_EQ(w.LiveUnits().Count(), 3);
}
