// Target choice: what attacking a target costs, which units count as enemies and can be seen,
// which enemy an idle unit engages, and how an attacking unit hunts its target or casts instead.
#include <algorithm>

#include "ai/aicontroller.h"
#include "ai/aiunits.h"
#include "world/lists/tokenmap.h"
#include "world/lists/unitgroup.h"
#include "world/map/worldmap.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"
#include "world/world.h"

namespace {

// The target kind the attack table reads, and the distance reach shortens, for a cost.
struct CostBase {
    int distance;
    BYTE rule;
};

CostBase Weigh(const CAiController& ai, const Unit& attacker, int targetKind, int d) {
    if (attacker.reach > 1)
        return {d > attacker.reach ? d + 1 - attacker.reach : 1, ai.AttackRule(0, targetKind)};
    return {d, ai.AttackRule(attacker.GetMoveKind(), targetKind)};
}

int TargetReach(const Token& target) {
    return target.IsUnit() ? static_cast<const Unit&>(target).reach : 0;
}

} // namespace

int CAiController::AttackCost(const Unit& attacker, const Token& target) const {
    int targetKind = target.GetMoveKind();
    if (targetKind == 1 && TargetReach(target) > 1)
        targetKind = 0;
    const CostBase base =
        Weigh(*this, attacker, targetKind, CWorldMap::DistanceBetween(attacker, target));
    if (base.rule == 0)
        return kNoAttack;
    int cost = base.distance * 256 + ai_units::TurnAngle(attacker, target);
    const bool weighs = attacker.GetSize() < 2 && attacker.mind >= 15;
    if (base.rule == 1 && weighs)
        cost += cost / 2;
    else if (base.rule == 4 && weighs)
        cost -= cost / 4;
    if (target.IsUnit() && static_cast<const Unit&>(target).HasEffectKind(kSpellStoneCurse))
        cost = std::max(cost + 127, 1);
    return cost;
}

int CAiController::MeleeCost(const Unit& attacker, const Token& target) const {
    const int targetKind = TargetReach(target) < 2 ? target.GetMoveKind() : 0;
    const CostBase base =
        Weigh(*this, attacker, targetKind, CWorldMap::DistanceBetween(attacker, target));
    if (base.distance > 1 || base.rule == 0)
        return kNoAttack;
    const int cost = base.distance * 256 + ai_units::TurnAngle(attacker, target);
    if (base.rule == 1)
        return cost * 2;
    if (base.rule == 4)
        return cost / 2;
    return cost;
}

void CAiController::FilterTargets(const Unit& unit, CandidateList& list, int mode) const {
    const Player* owner = unit.Owner();
    const int ownerId = owner ? owner->id : 0;
    const UnitGroup* group = unit.Group();
    // Whether a unit of the filtering unit's group (the unit alone without one) sees r.
    const auto detected = [&](const Unit& r) {
        const auto sees = [&r](const Unit& member) {
            const int range = member.ai ? member.ai->detectionRange : 1;
            return CWorldMap::DistanceBetween(member, r) <= range;
        };
        if (!group)
            return sees(unit);
        return group->Units().FindIf(sees) != nullptr;
    };
    std::erase_if(list, [&](const Unit* r) {
        const Player* rOwner = r->Owner();
        const BYTE relation = m_relations.Get(ownerId, rOwner ? rOwner->id : 0);
        const int hostile = (relation & kRelationEnemy) != 0 ? 1 : 0;
        if (hostile == mode)
            return true;
        return r->HasEffectKind(kSpellInvisibility) && !detected(*r);
    });
}

void CAiController::RemoveUnreachableFlyers(const Unit& unit, CandidateList& list) const {
    if (unit.reach <= 1)
        std::erase_if(list, [](const Unit* r) { return r->GetMoveKind() == 3; });
}

CandidateList CAiController::UnitsAround(const Unit& unit, WORD cell, int radius, int mode) {
    CandidateList list;
    CWorldMap* map = m_map.Get();
    if (!map)
        return list;
    map->CollectUnitsInSquare(cell, radius, list);
    FilterTargets(unit, list, mode);
    return list;
}

void CAiController::GatherTargets(Unit& unit) {
    CandidateList& live = m_liveCandidates;
    live.clear();
    m_deadCandidates.clear();
    CWorldMap* map = m_map.Get();
    if (!map)
        return;
    CScanGrid& grid = map->ScanGrid();
    grid.ClearMarks();
    grid.ScanSight(unit, unit.location.Packed());
    MarkAttackerCell(grid, unit);
    // The live units on the cells marked, in the live units' order.
    map->CollectUnitsOnCells(grid.MarkedCells(), live);
    FilterTargets(unit, live, kKeepHostile);
    ai_units::SplitFallen(live, m_deadCandidates);
}

void CAiController::IdleBehaviour(Unit& unit) {
    UnitAiState& ai = ai_units::Record(unit);
    GatherTargets(unit);
    const auto best = [&unit](const CandidateList& list, bool flyerCounts) -> Unit* {
        Unit* found = nullptr;
        int bestDistance = unit.reach + 1;
        int bestAngle = 255;
        for (Unit* r : list) {
            int d = CWorldMap::DistanceBetween(unit, *r);
            if (flyerCounts && r->GetMoveKind() == 3 && unit.GetMoveKind() != 3)
                ++d;
            const int a = ai_units::TurnAngle(unit, *r);
            if (d < bestDistance) {
                found = r;
                bestDistance = d;
                bestAngle = a;
            } else if (d == bestDistance && d <= unit.reach && a <= bestAngle) {
                found = r;
                bestAngle = a;
            }
        }
        return bestDistance > unit.reach ? nullptr : found;
    };
    Unit* target = best(m_liveCandidates, true);
    if (!target && !m_deadCandidates.empty())
        target = best(m_deadCandidates, false);

    if (target) {
        ai.task = kTaskEngage;
        ai.taskTarget = target;
        ai.taskRange = unit.reach;
    } else if (ai_units::IsComputerUnit(unit)) {
        ai.task = kTaskWatch;
        if (unit.IsManaCaster())
            ComputerCasterChoice(unit);
    } else {
        HealNearby(unit);
    }

    UnitMoveState& m = unit.moveState;
    if (unit.location.IsCentred() && m.reservedNext != 0 &&
        m.reservedNext != unit.location.Packed()) {
        if (CWorldMap* map = m_map.Get())
            map->ClearReservation(unit, m.reservedNext);
        m.reservedNext = 0;
    }
}

void CAiController::Attack(Unit& unit, Token* target) {
    UnitAiState& ai = ai_units::Record(unit);
    // Inside the combat spell choice, an attack only hunts: the choice can't start again.
    const bool reentered = m_choosingCombatSpell;
    if (!reentered) {
        if (ai_units::IsClientCasterWithoutReach(unit)) {
            IdleBehaviour(unit);
            return;
        }
        int chosen = 0;
        for (const UnitAiState::SpellChance& slot : ai.spells) {
            if (slot.spellId != 0 && m_world.Rng().Draw() < slot.chance)
                chosen = slot.spellId;
        }
        // Spells are cast at units: against a building the unit strikes.
        if (chosen != 0 && (!target || target->IsUnit())) {
            CastSpellById(unit, static_cast<Unit*>(target), chosen);
            return;
        }
    }
    if (target == &unit)
        target = nullptr;
    if (!target) {
        const CandidateList around =
            UnitsAround(unit, unit.location.Packed(), ai_units::ScanRange(unit), kKeepHostile);
        if (!around.empty())
            target = around.front();
    }
    if (!target) {
        IdleBehaviour(unit);
        return;
    }
    if (!reentered && target->IsUnit() && unit.IsManaCaster() &&
        ai_units::IsComputerUnit(unit)) {
        m_choosingCombatSpell = true;
        const int cast = ChooseCombatSpell(unit, static_cast<Unit&>(*target));
        m_choosingCombatSpell = false;
        if (cast != 0)
            return;
    }
    ai.task = kTaskHunt;
    ai.taskTarget = target;
    ai.taskRange = unit.reach;
}

void CAiController::DefendUnit(Unit& guard, Unit& protectedUnit) {
    CandidateList threats = UnitsAround(protectedUnit, protectedUnit.location.Packed(),
                                        ai_units::ScanRange(protectedUnit), kKeepHostile);
    RemoveUnreachableFlyers(protectedUnit, threats);
    if (threats.empty()) {
        IdleBehaviour(guard);
        return;
    }
    const bool flyers =
        std::any_of(threats.begin(), threats.end(), [](Unit* r) { return r->GetMoveKind() == 3; });
    Unit* nearest = nullptr;
    int nearestDistance = 0;
    for (Unit* r : threats) {
        if (flyers && r->GetMoveKind() != 3)
            continue;
        const int d = CWorldMap::DistanceBetween(guard, *r);
        if (!nearest || d < nearestDistance) {
            nearest = r;
            nearestDistance = d;
        }
    }
    Attack(guard, nearest);
}
