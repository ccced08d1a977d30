/*
 * Numbers new buildings from their own world's id map and finds buildings by place, the first
 * match in list order winning.
 */
#include "world/lists/buildinglist.h"

#include "world/core/objectids.h"
#include "world/services/console.h"
#include "world/world.h"

WORD BuildingList::AddWithNewId(std::unique_ptr<Building> building) {
    if (!building)
        return 0;
    World& world = building->GetWorld();
    const WORD id = world.ObjectIds().Alloc();
    if (id == 0) {
        world.Console().Post(kNoFreeObjectId);
        return 0; // the building goes
    }
    // Set while the pointer still owns the building: the move into the list empties it.
    building->id = id;
    Add(std::move(building));
    return id;
}

Building* BuildingList::FindNear(const CLocation& location) const {
    return FindIf([&](const Building& b) { return b.location.Distance(location) < 3; });
}

// A unit at (10, 10) searches round (9, 9), so a building at 7 to 11 on both axes will do.
Building* BuildingList::FindShopAt(const CLocation& location) const {
    const CLocation door(location.X() - 1, location.Y() - 1, location.Map());
    return FindNear(door);
}

void BuildingList::TickAll() {
    Iter it;
    for (Building* b = it.First(*this); b; b = it.Next())
        b->Tick();
}
