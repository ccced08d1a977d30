// ItemList: the items a unit carries in its bag, a sack holds or a customer's basket keeps, in
// order. It owns them, joins stackable items of one type id into stacks and keeps their total
// weight.
#pragma once

#include <memory>

#include "platform/wintypes.h"
#include "world/core/lists.h"
#include "world/objects/item.h"

class CWorldArchive;

class ItemList : public OwnerList<Item> {
public:
    ItemList() = default;
    // A clone of every item of the other list, in order, with its insertion position and
    // total weight.
    ItemList(const ItemList& other);

    // Insert at the insertion position.
    Item* Add(std::unique_ptr<Item> item);
    // A stackable item joins the first stackable stack of its type id (while the count fits
    // in 16 bits) and is deleted; any other item goes before the item at the position (the
    // front for a negative one), or at the end when the position is not below the count.
    // Returns the stack or the item; null for a null item.
    Item* Insert(std::unique_ptr<Item> item, int position);

    // The first item of the 16-bit type id, or null.
    Item* FindByType(WORD typeId) const;
    // One item of the type id: a stack of one is taken out whole, a larger one gives one of
    // its items. Null when there is none.
    std::unique_ptr<Item> TakeOne(WORD typeId);
    // n items of the stack at the index: the whole stack when n is its count, else a new
    // stack of n split off it. Null, and nothing changed, unless the index names a stack and
    // 1 <= n <= its count.
    std::unique_ptr<Item> TakeAt(int index, int n);
    // The stack whole, whatever its count; null when it is not in the list.
    std::unique_ptr<Item> TakeStack(Item* stack);
    // Every item of the other list joins this one, one at a time (stackable ones join the
    // stacks here); the other list is deleted. Nothing for null.
    void MergeFrom(std::unique_ptr<ItemList> other);

    // The list's record, written in place by its holder: the items, the insertion position
    // and the total weight. Reading appends the items as they were, joining no stacks.
    void Serialize(CWorldArchive& ar);

    // Where Add puts an item that does not join a stack: before the item at this index, or
    // at the end when it is not below the count (10000 appends).
    int insertPosition = 10000;
    // The sum of weight x count over the items.
    int totalWeight = 0;

private:
    void Weigh(const Item& item, int sign);
};
