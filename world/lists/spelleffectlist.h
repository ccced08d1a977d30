// The world's spell effects in flight or on the map; the list owns them.
#pragma once

#include "world/core/lists.h"
#include "world/objects/spelleffect.h"

class CWorldArchive;

class SpellEffectList : public OwnerList<SpellEffect> {
public:
    void Serialize(CWorldArchive& ar);
    // After a load: Relink on every effect.
    void RelinkAll(CWorldArchive& ar);
    // Once per sub-step, in order: a caster that has no owner any more is forgotten, the
    // effect acts, and an effect that has finished is deleted.
    void ActAll();
};
