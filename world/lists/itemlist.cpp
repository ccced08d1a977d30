/*
 * Moves items in and out of an owning list while keeping the total weight in step. Whatever enters
 * through Insert is weighed in, and whatever TakeOne, TakeAt or TakeStack hands out is weighed
 * off. The plain Take of the base list leaves the weight alone, so its callers here settle it
 * themselves.
 */
#include "world/lists/itemlist.h"

#include <cstdint>
#include <limits>

#include "world/core/saturate.h"

ItemList::ItemList(const ItemList& other) : OwnerList<Item>() {
    for (const Item* item = other.Head(); item; item = other.NextAfter(item))
        Add(item->Clone());
    // Copied after the loop: until then this list's own position of 10000 makes the clones append
    // in order.
    insertPosition = other.insertPosition;
    totalWeight = other.totalWeight;
}

// The cast comes first so that the whole product is computed in 64 bits; the total then stops at
// the ends of its range.
void ItemList::Weigh(const Item& item, int sign) {
    AddSaturated(totalWeight, static_cast<std::int64_t>(sign) * item.weight * item.count);
}

Item* ItemList::Add(std::unique_ptr<Item> item) {
    return Insert(std::move(item), insertPosition);
}

Item* ItemList::Insert(std::unique_ptr<Item> item, int position) {
    if (!item)
        return nullptr;
    if (item->IsStackable()) {
        const WORD type = item->typeId;
        const int count = item->count;
        // A stack of 65530 takes 5 more but not 6; the search then goes on to a later stack, or
        // the item gets its own place.
        Item* stack = FindIf([type, count](const Item& i) {
            return i.typeId == type && i.IsStackable() &&
                   i.count + count <= std::numeric_limits<WORD>::max();
        });
        if (stack) {
            Weigh(*item, 1);
            stack->count = static_cast<WORD>(stack->count + count);
            stack->changed |= item->changed;
            return stack; // the item is deleted here
        }
    }
    Weigh(*item, 1);
    return OwnerList<Item>::Insert(position, std::move(item));
}

Item* ItemList::FindByType(WORD typeId) const {
    return FindIf([typeId](const Item& i) { return i.typeId == typeId; });
}

std::unique_ptr<Item> ItemList::TakeOne(WORD typeId) {
    Item* stack = FindByType(typeId);
    if (!stack)
        return nullptr;
    std::unique_ptr<Item> one = stack->count < 2 ? Take(stack) : stack->SplitOne();
    Weigh(*one, -1);
    return one;
}

std::unique_ptr<Item> ItemList::TakeAt(int index, int n) {
    Item* stack = At(index);
    if (!stack || n < 1 || n > stack->count)
        return nullptr;
    std::unique_ptr<Item> taken;
    if (n < stack->count) {
        taken = stack->SplitOne();
        // SplitOne has already taken one, hence the + 1: 3 from a stack of 10 leaves 9, then 9 + 1
        // - 3 = 7.
        stack->count = static_cast<WORD>(stack->count + 1 - n);
        taken->count = static_cast<WORD>(n);
    } else {
        taken = Take(stack);
    }
    Weigh(*taken, -1);
    return taken;
}

std::unique_ptr<Item> ItemList::TakeStack(Item* stack) {
    std::unique_ptr<Item> taken = Take(stack);
    if (taken)
        Weigh(*taken, -1);
    return taken;
}

void ItemList::MergeFrom(std::unique_ptr<ItemList> other) {
    if (!other)
        return;
    // Each turn must shorten the other list or the loop would not end; TakeAt refuses a stack
    // whose count is 0, so that one is taken out directly.
    while (Item* head = other->Head()) {
        std::unique_ptr<Item> item = other->TakeAt(0, 1);
        if (!item) // a stack of no count comes whole
            item = other->Take(head);
        Add(std::move(item));
    }
}
