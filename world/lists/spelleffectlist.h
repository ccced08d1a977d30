// The world's spell effects in flight or on the map; the list owns them.
#pragma once

#include <vector>

#include "world/core/lists.h"
#include "world/objects/spelleffect.h"

class CWorldArchive;

class SpellEffectList : public OwnerList<SpellEffect> {
public:
    void Serialize(CWorldArchive& ar);
    // After a load: Relink on every effect.
    void RelinkAll(CWorldArchive& ar);
    // Once per sub-step, for each effect the list held when the walk began, in order: a
    // caster that has no owner any more is forgotten, the effect acts, and an effect that has
    // finished is deleted. Effects added during the walk (a missile's load on arrival) act
    // from the next walk on.
    void ActAll();

private:
    std::vector<Ref<SpellEffect>> m_walk;
};
