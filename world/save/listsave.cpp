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

void CorpseMap::RelinkAll(CWorldArchive& ar) {
    Iter it;
    for (Unit* u = it.First(*this); u; u = it.Next())
        u->Relink(ar);
}

void TokenMap::RelinkAll(CWorldArchive& ar) {
    Iter it;
    for (Unit* u = it.First(*this); u; u = it.Next())
        u->Relink(ar);
}
