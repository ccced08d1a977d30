#include "world/lists/itemlist.h"

Item* ItemList::Add(std::unique_ptr<Item> item) {
    if (!item)
        return nullptr;
    totalWeight += item->weight * item->count;
    return OwnerList<Item>::Add(std::move(item));
}
