#include "world/objects/building.h"

#include "world/objects/unitrecords.h"
#include "world/world.h"

const CRuntimeClass Building::Class = RuntimeClassOf<Building, Token>("Building");

int Building::TakeDamage(const DamageRecord* record, Unit* /*attacker*/) {
    if (!record || maxHitPoints == 0)
        return 0;
    World& world = GetWorld();
    const int dealt = record->magicMin + world.Rng().Random(record->magicSpan) - 5;
    if (dealt <= 0)
        return 0;
    if (dealt >= hitPoints) {
        // A building that falls takes its casters with it.
        OwnerList<VirtualCaster>& casters = world.Casters();
        OwnerList<VirtualCaster>::Iter it;
        for (VirtualCaster* c = it.First(casters); c; c = it.Next()) {
            if (c->location == location)
                casters.RemoveAndDelete(c);
        }
    }
    return dealt;
}
