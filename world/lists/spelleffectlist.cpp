#include "world/lists/spelleffectlist.h"

#include "world/objects/unit.h"

void SpellEffectList::ActAll() {
    Iter it;
    for (SpellEffect* e = it.First(*this); e; e = it.Next()) {
        if (const Unit* caster = e->caster.Get(); caster && !caster->Owner())
            e->caster.Reset();
        e->Act();
        if (e->finished)
            RemoveAndDelete(e);
    }
}
