/*
 * Ties a sack's object id to its lifetime and works out its worth on request; the stored value
 * stays as it was until UpdateValue runs again.
 */
#include "world/objects/sack.h"

#include <cstdint>

#include "world/core/objectids.h"
#include "world/core/saturate.h"
#include "world/world.h"

const CRuntimeClass Sack::Class = RuntimeClassOf<Sack, Token>("Sack");

Sack::Sack(World& world, const CLocation& at, std::unique_ptr<ItemList> items)
    : Token(world, at), contents(items ? std::move(items) : std::make_unique<ItemList>()) {
    id = world.ObjectIds().Alloc();
    if (!location.IsCentred())
        location.SetClamped(location.X(), location.Y());
}

Sack::~Sack() {
    DropReferences();
    if (World* world = WorldOrNull(); world && id != 0)
        world->ObjectIds().Free(static_cast<WORD>(id));
}

int Sack::UpdateValue() {
    std::int64_t worth = gold;
    // Price is added once per stack: 50 gold and a stack of ten priced 30 give 80.
    if (contents)
        for (const Item* item = contents->Head(); item; item = contents->NextAfter(item))
            worth += item->Price();
    value = Saturate<int>(worth);
    return value;
}
