// ItemList: the items a unit carries in its bag, a sack holds or a customer's basket keeps; it
// owns them and keeps their total weight.
//
// Here: appending and the weight. Stacking, the insertion position's use, taking items out and
// merging lists come with the items' rules.
#pragma once

#include <memory>

#include "world/core/lists.h"
#include "world/objects/item.h"

class ItemList : public OwnerList<Item> {
public:
    // Appends the item (none for null) and counts its weight x count.
    Item* Add(std::unique_ptr<Item> item);

    // Where the next item goes: before the item at this index, or at the end when the index
    // is not below the count.
    int insertPosition = 10000;
    // The sum of weight x count over the items.
    int totalWeight = 0;
};
