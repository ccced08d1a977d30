// Sacks on the map and the world's list of them: ids, where they lie, drops that join a sack
// or find a free cell nearby, and the round's announcements and refills.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/world/mapfixture.h"
#include "tests/world/worldfakes.h"
#include "world/lists/sacklist.h"
#include "world/objects/effect.h"
#include "world/objects/player.h"
#include "world/objects/sack.h"

namespace {

// A 40 x 40 map (playable cells 8..31) on the world.
class Sacks : public world_test::WorldFixture, public testing::Test {
protected:
    Sacks() {
        source.Block(20, 20);
        for (int y = 8; y <= 14; ++y) // a blocked corner 7 x 7 at the top left
            for (int x = 8; x <= 14; ++x)
                source.Block(x, y);
        world.SetMap(source.Build());
    }

    CLocation At(int x, int y) const { return CLocation(x, y, world.Map()); }

    // A list of one stack of potions priced 20 (count 2) and a priced 50 item with magic.
    std::unique_ptr<ItemList> Loot() {
        auto list = std::make_unique<ItemList>();
        list->Add(MakeItem(1, 2, 20, false));
        list->Add(MakeItem(2, 1, 50, true));
        return list;
    }

    std::unique_ptr<Item> MakeItem(int row, int count, int price, bool magic) {
        auto item = std::make_unique<Item>(world);
        item->typeId = MakeItemTypeId(0, kItemClassNamed, 0, row);
        item->itemKind = kItemPotion;
        item->count = static_cast<WORD>(count);
        item->value = price;
        if (magic) {
            item->itemKind = kItemOther;
            item->effects.Add(std::make_unique<Effect>(world, "body=1"));
        }
        return item;
    }

    world_test::MapSource source{40, 40};
};

} // namespace

TEST_F(Sacks, ASackHoldsAnIdForItsLife) {
    auto sack = std::make_unique<Sack>(world, At(16, 16));
    const WORD id = sack->Id();
    EXPECT_NE(id, 0);
    EXPECT_TRUE(world.ObjectIds().IsUsed(id));
    ASSERT_NE(sack->contents, nullptr);
    EXPECT_TRUE(sack->contents->IsEmpty());
    sack.reset();
    EXPECT_FALSE(world.ObjectIds().IsUsed(id));

    // One made for loading takes none: the saved one is read into it.
    const WORD next = world.ObjectIds().Alloc();
    world.ObjectIds().Free(next);
    {
        const Sack loaded;
        EXPECT_EQ(loaded.Id(), 0);
    }
    EXPECT_EQ(world.ObjectIds().Alloc(), next);
}

TEST_F(Sacks, ASackOffItsCellsCentreIsHeldInsideTheBorder) {
    struct Case {
        int x, y;
        BYTE subX;
        int cellX, cellY;
    } cases[] = {
        {3, 35, 10, 8, 31},
        {20, 2, 200, 20, 8},
        {16, 16, 5, 16, 16},
        {3, 35, kCellCentre, 3, 35}, // centred: taken as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        CLocation at = At(c.x, c.y);
        at.SetFine(static_cast<WORD>(c.x * 256 + c.subX), static_cast<WORD>(c.y * 256 + 128));
        const Sack sack(world, at);
        EXPECT_EQ(sack.location.X(), c.cellX);
        EXPECT_EQ(sack.location.Y(), c.cellY);
        EXPECT_TRUE(sack.location.IsCentred());
    }
}

TEST_F(Sacks, ASacksWorthCountsEachStackOnce) {
    Sack sack(world, At(16, 16), Loot());
    sack.gold = 7;
    EXPECT_EQ(sack.UpdateValue(), 7 + 20 + 50);
    EXPECT_EQ(sack.value, 77);
}

TEST_F(Sacks, ADropJoinsTheSackLyingThere) {
    SackList& sacks = world.Sacks();
    std::unique_ptr<ItemList> first = Loot();
    Sack* sack = sacks.DropAt(At(16, 16), first, 5);
    ASSERT_NE(sack, nullptr);
    EXPECT_EQ(first, nullptr) << "taken over";
    EXPECT_EQ(sack->location.Packed(), PackCell(16, 16));
    EXPECT_EQ(sack->gold, 5);
    EXPECT_EQ(sack->value, 5 + 20 + 50);

    std::unique_ptr<ItemList> second = Loot();
    EXPECT_EQ(sacks.DropAt(At(16, 16), second, 10), sack);
    EXPECT_EQ(sacks.Count(), 1);
    EXPECT_EQ(sack->gold, 15);
    // The potions joined their stack; the item with magic lies beside its twin.
    ASSERT_EQ(sack->contents->Count(), 3);
    EXPECT_EQ(sack->contents->Head()->count, 4);
    EXPECT_EQ(sack->value, 15 + 20 + 50 + 50);

    // Gold alone.
    std::unique_ptr<ItemList> none;
    EXPECT_EQ(sacks.DropAt(At(16, 16), none, 1), sack);
    EXPECT_EQ(sack->gold, 16);
    EXPECT_EQ(sacks.SackAt(At(16, 16)), sack);
    EXPECT_EQ(sacks.FindById(sack->Id()), sack);
}

TEST_F(Sacks, ADropOnABlockedCellLandsOnTheNearestOpenOne) {
    SackList& sacks = world.Sacks();
    std::unique_ptr<ItemList> loot = Loot();
    Sack* sack = sacks.DropAt(At(20, 20), loot, 3);
    ASSERT_NE(sack, nullptr);
    // The first ring from (-1, +1): one step left and down.
    EXPECT_EQ(sack->location.Packed(), PackCell(19, 21));
    EXPECT_EQ(sack->contents->Count(), 2);

    // Next to a sack that lies near the drop, the drop joins that sack.
    std::unique_ptr<ItemList> more = Loot();
    EXPECT_EQ(sacks.DropAt(At(20, 20), more, 1), sack);
    EXPECT_EQ(sack->gold, 4);
}

TEST_F(Sacks, ADropWithNowhereToLieGivesEverythingBack) {
    SackList& sacks = world.Sacks();
    std::unique_ptr<ItemList> loot = Loot();
    const ItemList* list = loot.get();
    const WORD nextId = world.ObjectIds().Alloc();
    world.ObjectIds().Free(nextId);
    // Every cell within 3 of (8, 8) lies in the blocked corner or the border.
    EXPECT_EQ(sacks.DropAt(At(8, 8), loot, 9), nullptr);
    EXPECT_EQ(loot.get(), list) << "the items are the caller's again";
    EXPECT_EQ(loot->Count(), 2);
    EXPECT_TRUE(sacks.IsEmpty());
    EXPECT_EQ(world.ObjectIds().Alloc(), nextId) << "no id kept";

    // Near the corner's edge there is room.
    EXPECT_NE(sacks.DropAt(At(13, 13), loot, 9), nullptr);
    EXPECT_EQ(loot, nullptr);

    // Nothing to place without a map.
    world.SetMap(nullptr);
    std::unique_ptr<ItemList> late = Loot();
    EXPECT_EQ(sacks.DropAt(CLocation(), late, 1), nullptr);
    EXPECT_NE(late, nullptr);
}

TEST_F(Sacks, OnlyAnOpenCellWithoutASackTakesANewSack) {
    SackList& sacks = world.Sacks();
    EXPECT_EQ(sacks.Add(std::make_unique<Sack>(world, At(16, 16))), nullptr);
    struct Case {
        int x, y;
        bool taken;
    } cases[] = {{17, 16, true}, {16, 16, false}, {20, 20, false}, {5, 16, false}, {40, 40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(sacks.CanPlaceAt(PackCell(c.x, c.y)), c.taken);
        auto sack = std::make_unique<Sack>(world, At(c.x, c.y));
        Sack* raw = sack.get();
        std::unique_ptr<Sack> back = sacks.Add(std::move(sack));
        EXPECT_EQ(back == nullptr, c.taken);
        EXPECT_EQ(sacks.Contains(raw), c.taken);
    }
}

TEST_F(Sacks, DropsAndRoundsAreAnnounced) {
    SackList& sacks = world.Sacks();
    std::unique_ptr<ItemList> loot = Loot();
    Sack* sack = sacks.DropAtAndNotify(At(16, 16), loot, 0);
    ASSERT_NE(sack, nullptr);
    const std::string id = std::to_string(sack->Id());
    EXPECT_EQ(notifier.calls, std::vector<std::string>{"SendTokenChange " + id + " 0"});

    notifier.calls.clear();
    sacks.TickAll();
    EXPECT_EQ(notifier.calls, std::vector<std::string>{"SendTokenToAll " + id});
    EXPECT_EQ(host.itemsPlaced, 0) << "this mission does not refill";

    Player player(world);
    player.scanBit = 4;
    sack->MarkSeenBy(player);
    sacks.ClearSeenBy(player);
    EXPECT_FALSE(sack->IsSeenBy(player));
}

TEST_F(Sacks, AMissionThatRefillsAddsAnItemNowAndThen) {
    // 40 x 40 / 400: the map holds up to 4 random sacks.
    world.itemRefill = true;
    struct Case {
        int draw; // Random(20) is draw x 21 / 32768
        int sacks;
        int placed;
    } cases[] = {{0, 0, 1}, {3120, 3, 1}, {3121, 0, 0}, {0, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.draw << ", " << c.sacks << " sacks");
        world.Sacks().Clear();
        for (int i = 0; i < c.sacks; ++i)
            ASSERT_EQ(world.Sacks().Add(std::make_unique<Sack>(world, At(16 + i, 16))), nullptr);
        host.itemsPlaced = 0;
        world_test::FixedDraw draw(c.draw);
        world.Rng().SetSource(&draw);
        world.Sacks().TickAll();
        world.Rng().SetSource(nullptr);
        EXPECT_EQ(host.itemsPlaced, c.placed);
    }
}
