/*
 * Carries a cast's effect to its target. A transport counts down its flight and then moves its
 * load into the world's spell-effect list, where the load acts in its own turn. A point effect
 * hands over what it carries on its first Act, then, if blame is set, BlameCaster records the
 * attacker and tells the AI.
 */
#include "world/objects/spelleffect.h"

#include <algorithm>

#include "world/objects/spell.h"
#include "world/objects/unit.h"
#include "world/services/ai.h"
#include "world/world.h"

const CRuntimeClass SpellEffect::Class = RuntimeClassOf<SpellEffect, Token>("SpellEffect");
const CRuntimeClass PointEffect::Class = RuntimeClassOf<PointEffect, SpellEffect>("PointEffect");
const CRuntimeClass AreaEffect::Class = RuntimeClassOf<AreaEffect, SpellEffect>("AreaEffect");
const CRuntimeClass SpellTransport::Class =
    RuntimeClassOf<SpellTransport, SpellEffect>("SpellTransport");

int MapLayerOfSpell(int spellId) {
    switch (spellId) {
    case kSpellFreezingCloud:
        return 1;
    case kSpellPoisonCloud:
        return 2;
    case kSpellWallOfEarth:
        return 3;
    case kSpellLight:
        return 4;
    case kSpellDarkness:
        return 5;
    default: // wall_of_fire and every other spell
        return 0;
    }
}

void SpellEffect::BlameCaster(Unit& target, int spellId) {
    Unit* by = caster.Get();
    if (!by)
        return;
    if (by->staticRow && by->Owner()) {
        target.lastAttacker = by;
        target.lastHitSpell = static_cast<BYTE>(spellId);
    } else {
        target.lastAttacker.Reset();
    }
    // The AI is told even when the caster has no static row and the attacker link was just
    // cleared.
    if (by->Owner() && target.Owner()) {
        if (CWorldAi* ai = GetWorld().Ai())
            ai->FollowUnit(*by, target);
    }
}

PointEffect::PointEffect(std::unique_ptr<Effect> carried, Token& aim)
    : SpellEffect(aim.GetWorld(), aim.location), effect(std::move(carried)), target(&aim) {}

PointEffect::~PointEffect() {
    DropReferences();
}

void PointEffect::Act() {
    // Set before the early returns, so a point effect without an effect or a target is still
    // deleted by the list.
    finished = 1;
    if (!effect)
        return;
    if (const Unit* by = effect->caster.Get(); by && !by->Owner())
        effect->caster.Reset();
    Token* aim = target.Get();
    if (!aim)
        return;
    if (aim->IsUnit()) {
        auto& unit = static_cast<Unit&>(*aim);
        if (!unit.Owner())
            return;
        effect->Attach(unit);
        if (blame)
            BlameCaster(unit, effect->MadeBySpell());
    } else if (aim->IsBuilding()) {
        effect->Attach(*aim);
    }
}

SpellTransport::SpellTransport(std::unique_ptr<SpellEffect> load, const CLocation& from, int speed)
    : SpellEffect(load->GetWorld(), from), carried(std::move(load)) {
    // A fine distance of 1000 at speed 300 gives 3 sub-steps, rounded down. The cap keeps the
    // count within a short.
    if (speed > 0) {
        const int distance = static_cast<int>(from.EuclidFine(carried->location));
        countdown = static_cast<short>(std::min(distance / speed, 0x7FFF));
    }
}

SpellTransport::~SpellTransport() {
    DropReferences();
}

void SpellTransport::Act() {
    // A countdown of 0 or 1 releases on the first Act, a countdown of 3 on the third.
    if (--countdown > 0)
        return;
    // If both loads are present, the first is released and the resets delete the second.
    std::unique_ptr<SpellEffect> released = carried ? std::move(carried) : std::move(secondCarried);
    carried.reset();
    secondCarried.reset();
    if (released)
        GetWorld().SpellEffects().Add(std::move(released));
    finished = 1;
}
