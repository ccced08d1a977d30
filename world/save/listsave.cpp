// The containers' records: each a list of object references, written in place by its holder.
// Reading empties a list and appends what it read as it was: no stacks joined, no new ids, no
// sack laid on the map (the map's own record says what lies where).
#include "world/lists/buildinglist.h"
#include "world/lists/itemlist.h"
#include "world/lists/sacklist.h"
#include "world/lists/spelleffectlist.h"
#include "world/lists/tokenmap.h"
#include "world/save/worldarchive.h"

void ItemList::Serialize(CWorldArchive& ar) {
    ar.IoList(static_cast<OwnerList<Item>&>(*this));
    ar.Io(insertPosition);
    ar.Io(totalWeight);
}

void BuildingList::Serialize(CWorldArchive& ar) {
    ar.IoList(static_cast<OwnerList<Building>&>(*this));
}

void SpellEffectList::Serialize(CWorldArchive& ar) {
    ar.IoList(static_cast<OwnerList<SpellEffect>&>(*this));
}

void SpellEffectList::RelinkAll(CWorldArchive& ar) {
    Iter it;
    for (SpellEffect* e = it.First(*this); e; e = it.Next())
        e->Relink(ar);
}

void SackList::Serialize(CWorldArchive& ar) {
    ar.IoList(static_cast<OwnerList<Sack>&>(*this));
}

void CorpseMap::Serialize(CWorldArchive& ar) {
    ar.IoList(static_cast<OwnerList<Unit>&>(*this));
}

namespace {

// Unit::Relink of every unit of the list, each asked for a few units ahead.
template <class List>
void RelinkUnits(List& list, CWorldArchive& ar) {
    constexpr std::size_t kAhead = 4;
    typename List::Iter it;
    std::size_t slot = 0;
    for (Unit* u = it.First(list); u; u = it.Next(), ++slot) {
        // The walk and the slots go together until a relink changes the list; the hint may
        // then be off, never the walk.
        if (const Unit* ahead = list.SlotAt(slot + kAhead))
            ahead->PrefetchForRelink();
        u->Relink(ar);
    }
}

} // namespace

void CorpseMap::RelinkAll(CWorldArchive& ar) {
    RelinkUnits(*this, ar);
}
