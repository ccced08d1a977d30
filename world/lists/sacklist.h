// SackList: the sacks lying on the map; it owns them, and the map's cell entries say where they
// lie. Items dropped on a cell join the sack lying there, or a new one; the list announces its
// sacks to the players and refills the map with random items in missions that ask for it.
#pragma once

#include <memory>

#include "platform/wintypes.h"
#include "world/core/lists.h"
#include "world/objects/sack.h"

class CLocation;
class CWorldArchive;
class Player;
class World;

class SackList : public OwnerList<Sack> {
public:
    explicit SackList(World& world) : m_world(world) {}

    // The sacks as they were; reading lays none on the map (the map's own record does).
    void Serialize(CWorldArchive& ar);

    // Cells around a drop that is blocked where it falls, up to this distance.
    static constexpr int kDropRadius = 3;

    // Drops the items (the list may be null) and the gold at the location: into the sack
    // lying there, else into a new sack there; when no sack can lie there, the nearest cell
    // that holds a sack or can take one is used, nearest ring first. Returns the sack. When
    // no cell within kDropRadius will do, or a new sack is needed and every object id is
    // taken, returns null and the contents stay with the caller: nothing is lost.
    Sack* DropAt(const CLocation& location, std::unique_ptr<ItemList>& contents, int gold);
    // DropAt, then the sack is announced to the players.
    Sack* DropAtAndNotify(const CLocation& location, std::unique_ptr<ItemList>& contents, int gold);
    // Lays the sack on its cell of the world's map and keeps it (null is returned); a sack
    // whose cell is blocked or already holds a sack is given back.
    [[nodiscard]] std::unique_ptr<Sack> Add(std::unique_ptr<Sack> sack);
    // Takes the sack off its cell and out of the list and hands it over; null when the list
    // does not hold it.
    [[nodiscard]] std::unique_ptr<Sack> PickUp(Sack* sack);
    // Takes every sack off the map and deletes it.
    void Clear();

    Sack* FindById(WORD id) const;
    // The sack lying on the cell of the world's map, or null.
    Sack* SackAt(const CLocation& location) const { return SackAtCell(location.Packed()); }
    Sack* SackAtCell(WORD cell) const;
    // Whether a new sack can lie on the cell of the world's map (CWorldMap::CanPlaceSack).
    bool CanPlaceAt(WORD cell) const;

    // Once per round: every sack is announced to the players that have not seen it; in a
    // mission that refills its items, now and then one more random item sack while the map
    // holds fewer than its area scale.
    void TickAll();
    // Clears the player's scan bit in every sack's visibility mask.
    void ClearSeenBy(const Player& player);

private:
    World& m_world;
};
