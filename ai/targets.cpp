// What attacking a target costs a unit, by distance, turning and the attack table.
#include "ai/aicontroller.h"
#include "world/map/worldmap.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"

int CAiController::AttackCost(const Unit& attacker, const Token& target) const {
    int d = CWorldMap::DistanceBetween(attacker, target);
    const Unit* targetUnit = target.IsUnit() ? static_cast<const Unit*>(&target) : nullptr;
    int targetKind = target.GetMoveKind();
    if (targetKind == 1 && targetUnit && targetUnit->reach > 1)
        targetKind = 0;
    BYTE rule = 0;
    if (attacker.reach > 1) {
        rule = AttackRule(0, targetKind);
        d = d > attacker.reach ? d + 1 - attacker.reach : 1;
    } else {
        rule = AttackRule(attacker.GetMoveKind(), targetKind);
    }
    if (rule == 0)
        return kNoAttack;
    int cost = d * 256 + DirectionDelta(attacker.moveState.facing,
                                        CWorldMap::DirectionToUnit(attacker, target));
    const bool weighs = attacker.GetSize() < 2 && attacker.mind >= 15;
    if (rule == 1 && weighs)
        cost += cost / 2;
    else if (rule == 4 && weighs)
        cost -= cost / 4;
    if (targetUnit && targetUnit->HasEffectKind(kSpellStoneCurse))
        cost += 127;
    return cost;
}
