// Item lists: stacks, the insertion position, taking items out, merging, and the weight.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/world/worldfakes.h"
#include "world/lists/itemlist.h"
#include "world/objects/effect.h"

using world_test::WorldFixture;

namespace {

using Rows = std::vector<std::pair<int, int>>;

// Checks that an item list keeps its order, stack counts and running total weight in step as items
// go in, come out, merge or are copied. The fixture builds items in a bare world, and each test
// hands them over as unique pointers, so the list owns them from then on. Results are compared as
// pairs of row and count in list order, with the total weight checked beside them. Raw pointers
// and Refs kept from before a call tell whether an object was moved, absorbed or cloned.
class ItemLists : public WorldFixture, public testing::Test {
protected:
    // An item of the type id (row), count and weight; with magic it does not stack.
    std::unique_ptr<Item> MakeItem(int row, int count = 1, int weight = 2, bool magic = false) {
        auto item = std::make_unique<Item>(world);
        // The row sits in the low eight bits of the type id, where Contents reads it back, so rows
        // in these tests must stay below 256.
        item->typeId = MakeItemTypeId(0, kItemClassNamed, 0, row);
        item->count = static_cast<WORD>(count);
        item->weight = static_cast<short>(weight);
        item->value = row * 10;
        if (magic)
            item->effects.Add(std::make_unique<Effect>(world, "body=1"));
        return item;
    }

    // The rows and counts of the list, in order.
    static Rows Contents(const ItemList& list) {
        Rows out;
        for (const Item* i = list.Head(); i; i = list.NextAfter(i))
            out.emplace_back(i->typeId & 0xFF, i->count);
        return out;
    }
};

} // namespace

TEST_F(ItemLists, StackableItemsJoinTheFirstStackOfTheirType) {
    ItemList list;
    list.Add(MakeItem(1, 2));
    list.Add(MakeItem(2, 1));
    auto more = MakeItem(1, 3);
    more->changed = 1;
    // Taken before the move, since the local pointer is null afterwards. The Ref reads as null
    // once its item is destroyed.
    const Ref<Item> moreRef(more.get());
    Item* stack = list.Add(std::move(more));
    EXPECT_EQ(moreRef.Get(), nullptr) << "it joined the stack and is gone";
    EXPECT_EQ(stack, list.Head());
    EXPECT_EQ(stack->changed, 1) << "the stack is new to whoever sees it";
    EXPECT_EQ(Contents(list), (Rows{{1, 5}, {2, 1}}));
    // Weight counts per piece: five of row 1 and one of row 2, each weighing 2, give 12.
    EXPECT_EQ(list.totalWeight, 2 * 5 + 2);

    // Items with magic never stack, not even with an equal one.
    list.Add(MakeItem(3, 1, 4, true));
    list.Add(MakeItem(3, 1, 4, true));
    EXPECT_EQ(Contents(list), (Rows{{1, 5}, {2, 1}, {3, 1}, {3, 1}}));
    EXPECT_EQ(list.totalWeight, 12 + 8);

    // A stack that would pass 65535 items starts a new one.
    list.Add(MakeItem(2, 65535, 0));
    EXPECT_EQ(Contents(list), (Rows{{1, 5}, {2, 1}, {3, 1}, {3, 1}, {2, 65535}}));
    EXPECT_EQ(list.Add(nullptr), nullptr);
    // Two items of row 3 are in the list, at 2 and 3; the search returns the earlier one.
    EXPECT_EQ(list.FindByType(MakeItemTypeId(0, kItemClassNamed, 0, 3)), list.At(2));
    EXPECT_EQ(list.FindByType(0), nullptr);
}

TEST_F(ItemLists, TheInsertionPositionPlacesNewItems) {
    // With two items present, a position of 2 or more appends and a negative one counts as 0.
    struct Case {
        int position;
        Rows contents;
    } cases[] = {
        {10000, {{1, 1}, {2, 1}, {9, 1}}}, {2, {{1, 1}, {2, 1}, {9, 1}}},
        {1, {{1, 1}, {9, 1}, {2, 1}}},     {0, {{9, 1}, {1, 1}, {2, 1}}},
        {-5, {{9, 1}, {1, 1}, {2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        ItemList list;
        list.Add(MakeItem(1, 1, 1, true));
        list.Add(MakeItem(2, 1, 1, true));
        // Set after the first two items are in, so that it affects only row 9.
        list.insertPosition = c.position;
        list.Add(MakeItem(9, 1, 1, true));
        EXPECT_EQ(Contents(list), c.contents);
        EXPECT_EQ(list.totalWeight, 3);
    }
}

TEST_F(ItemLists, TakeAtTakesOnlyWhatTheStackHolds) {
    struct Case {
        int index, n;
        int taken; // the count taken, 0 when refused
        Rows left;
    } cases[] = {
        {0, 3, 3, {{1, 2}, {2, 1}}},
        {0, 5, 5, {{2, 1}}}, // the stack itself
        {0, 1, 1, {{1, 4}, {2, 1}}},
        {1, 1, 1, {{1, 5}}},
        // Refused: nothing changes.
        {0, 0, 0, {{1, 5}, {2, 1}}},
        {0, -1, 0, {{1, 5}, {2, 1}}},
        {0, 6, 0, {{1, 5}, {2, 1}}},
        {2, 1, 0, {{1, 5}, {2, 1}}}, // index equal to the count
        {-1, 1, 0, {{1, 5}, {2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "TakeAt(" << c.index << ", " << c.n << ")");
        ItemList list;
        list.Add(MakeItem(1, 5, 3));
        list.Add(MakeItem(2, 1, 7));
        Item* first = list.Head();
        std::unique_ptr<Item> taken = list.TakeAt(c.index, c.n);
        EXPECT_EQ(taken ? taken->count : 0, c.taken);
        EXPECT_EQ(Contents(list), c.left);
        // Weighed afresh from what is left, so a wrong running total shows. Taking 3 of the 5
        // leaves 2 * 3 + 7 = 13.
        int weight = 0;
        for (const Item* i = list.Head(); i; i = list.NextAfter(i))
            weight += i->weight * i->count;
        EXPECT_EQ(list.totalWeight, weight);
        // Taking the full count hands over the listed object itself instead of splitting off a new
        // one.
        if (c.index == 0 && c.n == 5) {
            EXPECT_EQ(taken.get(), first);
        }
    }
}

TEST_F(ItemLists, TakeOneSplitsAStackOrTakesTheLast) {
    ItemList list;
    list.Add(MakeItem(1, 2, 3));
    const WORD type = MakeItemTypeId(0, kItemClassNamed, 0, 1);
    std::unique_ptr<Item> one = list.TakeOne(type);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->count, 1);
    // The piece split off is a separate object; the stack stays in the list with one left, and the
    // weight drops from 6 to 3.
    EXPECT_NE(one.get(), list.Head());
    EXPECT_EQ(list.totalWeight, 3);
    std::unique_ptr<Item> last = list.TakeOne(type);
    EXPECT_NE(last, nullptr);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.totalWeight, 0);
    EXPECT_EQ(list.TakeOne(type), nullptr);
}

TEST_F(ItemLists, MergingMovesEveryItemAcross) {
    ItemList list;
    list.Add(MakeItem(1, 2));
    auto other = std::make_unique<ItemList>();
    other->Add(MakeItem(3, 1, 5, true));
    other->Add(MakeItem(1, 4));
    other->Add(MakeItem(4, 3, 1, true)); // a stack of pieces that do not stack
    const Ref<Item> moved(other->Head());
    list.MergeFrom(std::move(other));
    // The four of row 1 join the two already there, while the magic stack of three is spread over
    // three entries of one each.
    EXPECT_EQ(Contents(list), (Rows{{1, 6}, {3, 1}, {4, 1}, {4, 1}, {4, 1}}));
    EXPECT_EQ(list.At(1), moved.Get()) << "moved, not copied";
    EXPECT_EQ(list.totalWeight, 12 + 5 + 3);
    list.MergeFrom(nullptr);
    EXPECT_EQ(list.Count(), 5);
}

TEST_F(ItemLists, ACopyHoldsClones) {
    ItemList list;
    list.Add(MakeItem(1, 2));
    list.Add(MakeItem(3, 1, 5, true));
    // Set after both adds, so it leaves their order alone and only gives the copy a position to
    // carry over.
    list.insertPosition = 0;
    const ItemList copy(list);
    EXPECT_EQ(Contents(copy), Contents(list));
    EXPECT_EQ(copy.totalWeight, list.totalWeight);
    EXPECT_EQ(copy.insertPosition, 0);
    // Equal contents at different addresses: the copy has items of its own, so changing one list
    // leaves the other as it was.
    EXPECT_NE(copy.Head(), list.Head());
    EXPECT_TRUE(copy.At(1)->IsSameAs(*list.At(1)));
}
