#include "world/lists/buildinglist.h"

#include "world/core/objectids.h"
#include "world/world.h"

WORD BuildingList::AddWithNewId(std::unique_ptr<Building> building) {
    Building* b = Add(std::move(building));
    if (!b)
        return 0;
    const WORD id = b->GetWorld().ObjectIds().Alloc();
    b->id = id;
    return id;
}

Building* BuildingList::FindNear(const CLocation& location) const {
    return FindIf([&](const Building& b) { return b.location.Distance(location) < 3; });
}

Building* BuildingList::FindShopAt(const CLocation& location) const {
    const CLocation door(location.X() - 1, location.Y() - 1, location.Map());
    return FindNear(door);
}

void BuildingList::TickAll() {
    Iter it;
    for (Building* b = it.First(*this); b; b = it.Next())
        b->Tick();
}
