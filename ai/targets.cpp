// Target choice: what attacking a target costs, which units count as enemies and can be seen,
// which enemy an idle unit engages, and how an attacking unit hunts its target or casts instead.
#include <algorithm>

#include "ai/aicontroller.h"
#include "ai/aiunits.h"
#include "world/lists/tokenmap.h"
#include "world/lists/unitgroup.h"
#include "world/map/squarerings.h"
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

// FilterTargets' rule for one unit at a time. The units of a search mostly share a few owners:
// the relation is looked up again only when the owner differs from the last one's.
class TargetFilter {
public:
    TargetFilter(const RelationTable& relations, const Unit& unit, int mode)
        : m_relations(relations), m_unit(unit), m_group(unit.Group()), m_mode(mode) {
        const Player* owner = unit.Owner();
        m_ownerId = owner ? owner->id : 0;
    }

    bool Drops(const Unit& r) {
        const Player* rOwner = r.Owner();
        if (!m_known || rOwner != m_lastOwner) {
            const BYTE relation = m_relations.Get(m_ownerId, rOwner ? rOwner->id : 0);
            const int hostile = (relation & kRelationEnemy) != 0 ? 1 : 0;
            m_lastOwner = rOwner;
            m_lastDropped = hostile == m_mode;
            m_known = true;
        }
        if (m_lastDropped)
            return true;
        return r.HasEffectKind(kSpellInvisibility) && !Detected(r);
    }

private:
    // Whether a unit of the filtering unit's group (the unit alone without one) sees r.
    bool Detected(const Unit& r) const {
        const auto sees = [&r](const Unit& member) {
            const int range = member.ai ? member.ai->detectionRange : 1;
            return CWorldMap::DistanceBetween(member, r) <= range;
        };
        if (!m_group)
            return sees(m_unit);
        return m_group->Units().FindIf(sees) != nullptr;
    }

    const RelationTable& m_relations;
    const Unit& m_unit;
    const UnitGroup* m_group;
    int m_mode;
    int m_ownerId = 0;
    const Player* m_lastOwner = nullptr;
    bool m_lastDropped = false;
    bool m_known = false;
};

// UnitsAround's walk (CWorldMap::UnitsInSquare) round `cell`, stopped at the first unit the
// filter keeps; a cell is looked at only when `open(x, y)` lets it.
template <class Open>
Unit* FirstKeptAround(const CWorldMap& map, WORD cell, int radius, TargetFilter& filter,
                      Open open) {
    const int cx = cell & 0xFF;
    const int cy = cell >> 8;
    Unit* first = nullptr;
    const auto look = [&](int dx, int dy, bool = false) {
        const int x = cx + dx;
        const int y = cy + dy;
        if (!IsOnGrid(x, y) || !open(x, y))
            return false;
        Unit* r = map.UnitAt(PackCell(x, y));
        if (r && !filter.Drops(*r))
            first = r;
        return first != nullptr;
    };
    if (!look(0, 0))
        WalkSquareRings(radius, look);
    return first;
}

} // namespace

int CAiController::AttackCost(const Unit& attacker, const Token& target) const {
    return AttackCost(attacker, CWorldMap::FootprintOf(attacker), AttackTargetOf(target));
}

CAiController::AttackTarget CAiController::AttackTargetOf(const Token& target) {
    AttackTarget t;
    t.at = CWorldMap::FootprintOf(target);
    t.kind = target.GetMoveKind();
    if (t.kind == 1 && TargetReach(target) > 1)
        t.kind = 0;
    t.stone = target.IsUnit() && static_cast<const Unit&>(target).HasEffectKind(kSpellStoneCurse);
    return t;
}

int CAiController::AttackCost(const Unit& attacker, const CentredFootprint& from,
                              const AttackTarget& target) const {
    const CostBase base =
        Weigh(*this, attacker, target.kind, CWorldMap::DistanceBetween(from, target.at));
    if (base.rule == 0)
        return kNoAttack;
    int cost = base.distance * 256 + DirectionDelta(attacker.moveState.facing,
                                                    CWorldMap::DirectionBetween(from, target.at));
    const bool weighs = from.size < 2 && attacker.mind >= 15;
    if (base.rule == 1 && weighs)
        cost += cost / 2;
    else if (base.rule == 4 && weighs)
        cost -= cost / 4;
    if (target.stone)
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
    TargetFilter filter(m_relations, unit, mode);
    std::erase_if(list, [&filter](const Unit* r) { return filter.Drops(*r); });
}

void CAiController::RemoveUnreachableFlyers(const Unit& unit, CandidateList& list) const {
    if (unit.reach <= 1)
        std::erase_if(list, [](const Unit* r) { return r->GetMoveKind() == 3; });
}

Unit* CAiController::FirstUnitAround(const Unit& unit, WORD cell, int radius, int mode) {
    CWorldMap* map = m_map.Get();
    if (!map)
        return nullptr;
    // Only a walker of an enemy side is kept: the walk looks only at the cells of the blocks
    // that hold one.
    if (mode == kKeepHostile && m_keepOwnerBlocks)
        return FirstEnemyInBlocks(unit, *map, cell, radius);
    TargetFilter filter(m_relations, unit, mode);
    return FirstKeptAround(*map, cell, radius, filter, [](int, int) { return true; });
}

Unit* CAiController::FirstEnemyInBlocks(const Unit& unit, CWorldMap& map, WORD cell, int radius) {
    if (!m_walkerBlocks.IsCurrent(map))
        m_walkerBlocks.BuildFromWalkers(map);
    const Player* owner = unit.Owner();
    const std::uint64_t enemies = COwnerBlocks::EnemiesOf(
        m_relations, owner ? owner->id : 0, m_walkerBlocks.OwnersAround(cell, radius));
    if (enemies == 0)
        return nullptr;
    // The walk's order (WalkSquareRings), a cell looked at only when its block holds a walker
    // of an enemy side.
    TargetFilter filter(m_relations, unit, kKeepHostile);
    constexpr int kShift = COwnerBlocks::kBlockShift;
    return FirstKeptAround(map, cell, radius, filter, [&](int x, int y) {
        return (m_walkerBlocks.OwnersOfBlock(x >> kShift, y >> kShift) & enemies) != 0;
    });
}

void CAiController::KeepOwnerBlocks(bool keep) {
    m_keepOwnerBlocks = keep;
    m_walkerBlocks.Forget();
    m_unitBlocks.Forget();
}

std::uint64_t CAiController::EnemyOwnersIn(const Unit& unit, const TokenMap& units, int x0, int y0,
                                           int x1, int y1) {
    if (!m_unitBlocks.IsCurrent(units))
        m_unitBlocks.BuildFromLocations(units);
    const Player* owner = unit.Owner();
    return COwnerBlocks::EnemiesOf(m_relations, owner ? owner->id : 0,
                                   m_unitBlocks.OwnersIn(x0, y0, x1, y1));
}

std::uint64_t CAiController::EnemyOwnersNear(const Unit& unit, const TokenMap& units, WORD cell,
                                             int radius) {
    const int r = std::max(radius, 0);
    const int cx = cell & 0xFF;
    const int cy = cell >> 8;
    return EnemyOwnersIn(unit, units, std::max(cx - r, 0), std::max(cy - r, 0),
                         std::min(cx + r, kGridSize - 1), std::min(cy + r, kGridSize - 1));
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

int CAiController::LargestUnitSize() {
    const TokenMap& units = m_world.LiveUnits();
    if (!m_sizeCounted || m_sizeShifts != units.SlotShifts() || m_sizeSlots > units.SlotCount()) {
        m_largestSize = 1;
        m_sizeSlots = 0;
        m_sizeShifts = units.SlotShifts();
        m_sizeCounted = true;
    }
    for (; m_sizeSlots < units.SlotCount(); ++m_sizeSlots) {
        if (const Unit* u = units.SlotAt(m_sizeSlots))
            m_largestSize = std::max(m_largestSize, u->GetSize());
    }
    return m_largestSize;
}

void CAiController::GatherTargetsInReach(Unit& unit, bool withinReachOnly) {
    CandidateList& live = m_liveCandidates;
    live.clear();
    m_deadCandidates.clear();
    CWorldMap* map = m_map.Get();
    if (!map)
        return;
    // A unit within reach stands no more than the reach and the larger of the two sizes away,
    // cell from cell, on either axis. Near the grid's edges (where a centre's fine coordinate
    // can wrap) and when that takes in all the sight, the whole sight is gathered.
    const int largest = std::max(unit.GetSize(), LargestUnitSize());
    const int near = unit.reach + largest;
    const int margin = near + 2 * largest + 2;
    const int x = unit.location.X();
    const int y = unit.location.Y();
    if (near >= CScanGrid::kSightRings || x < margin || y < margin ||
        x > kGridSize - 1 - margin || y > kGridSize - 1 - margin) {
        GatherTargets(unit);
        return;
    }
    const WORD centre = unit.location.Packed();
    CScanGrid& grid = map->ScanGrid();
    grid.ClearMarks();
    // With no enemy on any cell near enough, none is seen there either: the trace is left out,
    // the attacker's cell ages as it would. While the owner blocks are kept, the units near
    // are looked up only on the cells of blocks that hold a unit of a side the unit's side
    // regards as an enemy: those on the other cells are all units the filter drops, and the
    // look-up keeps the live units' order whatever cells it is given.
    if (!m_keepOwnerBlocks) {
        map->CollectLiveUnitsNear(centre, near, live);
        FilterTargets(unit, live, kKeepHostile);
    } else if (const TokenMap* units = map->LiveUnits()) {
        if (const std::uint64_t enemies = EnemyOwnersNear(unit, *units, centre, near)) {
            m_nearCells.clear();
            m_unitBlocks.CellsOfOwners(x - near, y - near, x + near, y + near, enemies,
                                       m_nearCells);
            map->CollectUnitsOnCells(m_nearCells, live);
            FilterTargets(unit, live, kKeepHostile);
        }
    }
    if (live.empty()) {
        MarkAttackerCell(grid, unit);
        return;
    }
    // The candidates are the enemies near, in the same order, that stand on a cell the trace
    // would mark (or the attacker's cell). Each cell's line of sight tells it; only when a
    // line can't, the trace runs, as far as the near rings: within them it marks what the
    // whole trace would.
    MarkAttackerCell(grid, unit);
    bool traced = false;
    const auto hidden = [&](const Unit* r) {
        const WORD cell = r->location.Packed();
        if (grid.IsVisible(cell))
            return false;
        if (!traced) {
            const CScanGrid::LineSight line = grid.SightAlongLine(unit, centre, cell);
            if (line != CScanGrid::LineSight::kUndecided)
                return line == CScanGrid::LineSight::kHidden;
            grid.ScanSight(unit, centre, near);
            traced = true;
        }
        return !grid.IsVisible(cell);
    };
    if (!withinReachOnly) {
        std::erase_if(live, hidden);
    } else {
        // An enemy farther than the reach is never chosen. A fallen one there decides nothing;
        // a standing one only whether the fallen ones within reach are the live list, which it
        // tells only when only fallen ones are seen within reach: its sight is read then alone.
        CandidateList& farther = m_fartherCandidates;
        farther.clear();
        std::erase_if(live, [&](Unit* r) {
            if (CWorldMap::DistanceBetween(unit, *r) <= unit.reach)
                return false;
            if (r->hitPoints >= 1)
                farther.push_back(r);
            return true;
        });
        std::erase_if(live, hidden);
        if (!live.empty() && std::none_of(live.begin(), live.end(),
                                          [](const Unit* r) { return r->hitPoints >= 1; })) {
            // The standing ones seen farther off keep the live list, the fallen going to the
            // second, as in the whole list.
            std::erase_if(farther, hidden);
            live.insert(live.begin(), farther.begin(), farther.end());
        }
    }
    const auto stands = [](const Unit* r) { return r->hitPoints >= 1; };
    if (!live.empty() && std::none_of(live.begin(), live.end(), stands)) {
        // Only fallen ones near: they are the live list only when none stands in all the
        // sight, traced whole for it (the cells marked again are listed once).
        live.clear();
        grid.ScanSight(unit, centre);
        map->CollectUnitsOnCells(grid.MarkedCells(), live);
        FilterTargets(unit, live, kKeepHostile);
    }
    ai_units::SplitFallen(live, m_deadCandidates);
}

void CAiController::IdleBehaviour(Unit& unit) {
    UnitAiState& ai = ai_units::Record(unit);
    GatherTargetsInReach(unit, true);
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
    if (!target)
        target =
            FirstUnitAround(unit, unit.location.Packed(), ai_units::ScanRange(unit), kKeepHostile);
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
