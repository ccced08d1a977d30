// The world's buildings; the list owns them.
#pragma once

#include <memory>

#include "platform/wintypes.h"
#include "world/core/lists.h"
#include "world/lists/tokenmap.h"
#include "world/objects/building.h"

class CWorldArchive;

class BuildingList : public OwnerList<Building> {
public:
    void Serialize(CWorldArchive& ar);
    // Appends the building and gives it a new object id from its world; returns the id. With
    // every id taken the building is deleted instead (0, said on the console).
    WORD AddWithNewId(std::unique_ptr<Building> building);
    Building* FindById(WORD id) const { return FindTokenById(*this, id); }
    // The first building less than 3 cells (Chebyshev) from the location.
    Building* FindNear(const CLocation& location) const;
    // The building a unit at the location would use as a shop: FindNear of the cell one up
    // and one left. The caller keeps it only when it is a shop.
    Building* FindShopAt(const CLocation& location) const;
    // Tick on every building, in order.
    void TickAll();
};
