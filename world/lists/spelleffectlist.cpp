/*
 * Runs one sub-step of the spell effects over a snapshot of references, so effects can join the
 * list while others act, and finished ones are deleted after the last act.
 */
#include "world/lists/spelleffectlist.h"

#include "world/objects/unit.h"

void SpellEffectList::ActAll() {
    std::vector<Ref<SpellEffect>> walk = std::move(m_walk);
    walk.clear();
    Iter it;
    for (SpellEffect* e = it.First(*this); e; e = it.Next())
        walk.emplace_back(e);
    for (const Ref<SpellEffect>& ref : walk) {
        // Null when the effect was destroyed after the snapshot, for instance by an earlier act.
        SpellEffect* e = ref.Get();
        if (!e)
            continue;
        if (const Unit* caster = e->caster.Get(); caster && !caster->Owner())
            e->caster.Reset();
        e->Act();
    }
    DeleteIf([](const SpellEffect& e) { return e.finished != 0; });
    walk.clear();
    m_walk = std::move(walk); // keeps its room for the next sub-step
}
