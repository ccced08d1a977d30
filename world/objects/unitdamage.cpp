// The damage a unit takes from a blow or from a spell's damage record.
#include <algorithm>
#include <cstddef>

#include "world/core/saturate.h"
#include "world/objects/effect.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"
#include "world/services/ai.h"
#include "world/services/console.h"
#include "world/world.h"

namespace {

// d less p percent: d x (100 - p) / 100 + 0.75, truncated, at least 0.
int ReducedBy(int d, int percent) {
    return std::max(WholeOf<int>(d * (100.0 - percent) / 100 + 0.75), 0);
}

// Whether the attacker's effect of the spell wins its draw (Random(100) below its amount).
// A mark of the spell without the effect is cleared, and no draw is made.
bool EffectWins(Unit& attacker, int spell, CWorldRandom& rng) {
    if (!attacker.HasEffectKind(spell))
        return false;
    const Effect* effect = attacker.FindEffectBySpell(spell);
    if (!effect) {
        attacker.activeEffectKinds &= ~(DWORD{1} << spell);
        return false;
    }
    return rng.Random(100) < effect->Amount();
}

} // namespace

int Unit::TakeDamage(const DamageRecord* record, Unit* attacker) {
    if (!record)
        return 0;
    World& world = GetWorld();
    CWorldRandom& rng = world.Rng();

    // A blessed attacker may deal its maximum, a cursed one its minimum.
    int physical = record->physicalMin;
    bool roll = true;
    if (attacker && attacker->Owner()) {
        if (EffectWins(*attacker, kSpellBless, rng)) {
            physical += record->physicalSpan;
            roll = false;
        }
        if (EffectWins(*attacker, kSpellCurse, rng))
            roll = false;
    }
    if (roll)
        physical += rng.Random(record->physicalSpan);

    const int r = rng.Random(200) - 100;
    const bool ignoresArmour = attacker && (attacker->flags & kUnitIgnoresArmour) != 0;
    const bool pastDefence = defence.defence < record->attack + r;
    int total = 0;
    if (pastDefence || ignoresArmour || r >= 90) {
        if (attacker && !ignoresArmour)
            physical = std::max(physical - defence.absorption, 0);
        const size_t kind = record->physicalKind;
        if (kind < defence.protections.size() && defence.protections[kind] != 0)
            physical = ReducedBy(physical, defence.protections[kind]);
        total = physical;
    }

    if (record->secondMin + record->secondSpan != 0) {
        int d = rng.Random(record->secondSpan) + record->secondMin;
        if (const int water = defence.resistances[kElementWater]; water != 0)
            d = ReducedBy(d, water);
        total += d;
    }

    const bool noPhysical = record->physicalMin + record->physicalSpan == 0;
    if (record->magicMin + record->magicSpan != 0 && (pastDefence || noPhysical)) {
        int d = rng.Random(record->magicSpan) + record->magicMin;
        const int element = record->magicElement;
        if (element >= kElementFire && element <= kElementAstral) {
            if (const int resistance = defence.resistances[static_cast<size_t>(element)];
                resistance != 0)
                d = ReducedBy(d, resistance);
        } else {
            world.Console().Post("Unknown magic damage type");
        }
        if (d > 0)
            total += d;
    }

    if (attacker && attacker->staticRow) {
        if (attacker->Owner()) {
            lastAttacker = attacker;
            lastHitSpell = attacker->IsManaCaster() ? record->magicElement : BYTE{0};
        } else {
            lastAttacker.Reset();
        }
        if (CWorldAi* ai = world.Ai(); ai && attacker->Owner() && Owner())
            ai->FollowUnit(*attacker, *this);
    }
    return std::max(total, 0);
}
