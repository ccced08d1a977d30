// Group behaviours: the modes in which a group's units act together once per round (keep
// together, advance, march, march and engage, wander), and the target search they share: the
// enemies the whole group sees, each unit given the one it attacks best.
#include <algorithm>

#include "ai/aicontroller.h"
#include "ai/aiunits.h"
#include "world/lists/tokenmap.h"
#include "world/lists/unitgroup.h"
#include "world/map/scangrid.h"
#include "world/map/worldmap.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/world.h"

using ai_units::ForEachUnit;
using ai_units::Record;

namespace {

// A wandering group draws its next cell once every unit is this near its cell, or after this
// many turns.
constexpr int kWanderArrived = 10;
constexpr int kWanderTurns = 50;
// A wander step in cells.
constexpr int kWanderStep = 20;
// The guard radius of mode 1 is the base radius plus this and a draw below 3.
constexpr int kGuardMargin = 3;

bool StandsCentredOn(const Unit& unit, WORD cell) {
    return unit.location.IsCentred() && unit.location.Packed() == cell;
}

} // namespace

void CAiController::MarkAttackerCell(CScanGrid& grid, Unit& unit) {
    if (!ai_units::IsComputerUnit(unit) || !unit.ai || unit.ai->attackerCell == 0)
        return;
    UnitAiState& ai = *unit.ai;
    grid.MarkVisible(ai.attackerCell);
    if (ai.attackerAge < 255)
        ++ai.attackerAge;
    if (ai.attackerAge > ai_units::kAttackerMemory)
        ai.attackerCell = 0;
}

void CAiController::CollectGroupTargets(UnitGroup& group) {
    CandidateList& live = m_liveCandidates;
    live.clear();
    m_deadCandidates.clear();
    CWorldMap* map = m_map.Get();
    Unit* first = group.Head();
    if (!map || !first)
        return;
    CScanGrid& grid = map->ScanGrid();
    grid.ClearMarks();
    // A trace marks no cell farther than its rings from its centre, on either axis.
    int x0 = kGridSize;
    int y0 = kGridSize;
    int x1 = -1;
    int y1 = -1;
    ForEachUnit(group, [&](Unit& u) {
        const WORD centre = u.location.Packed();
        grid.ScanSight(u, centre);
        x0 = std::min(x0, centre & 0xFF);
        x1 = std::max(x1, centre & 0xFF);
        y0 = std::min(y0, centre >> 8);
        y1 = std::max(y1, centre >> 8);
    });
    const std::size_t traced = grid.MarkedCells().size();
    ForEachUnit(group, [&](Unit& u) { MarkAttackerCell(grid, u); });
    // The live units on the cells marked, in the live units' order. While the owner blocks
    // are kept, only on the marked cells of blocks that hold a unit of a side the first
    // unit's side regards as an enemy: the units on the other cells are all units the filter
    // drops, and the look-up keeps the live units' order whatever cells it is given.
    const TokenMap* units = m_keepOwnerBlocks ? map->LiveUnits() : nullptr;
    if (units) {
        const int r = CScanGrid::kSightRings;
        SeenCellsOfEnemies(*first, *units, grid, std::max(x0 - r, 0), std::max(y0 - r, 0),
                           std::min(x1 + r, kGridSize - 1), std::min(y1 + r, kGridSize - 1),
                           grid.MarkedCells().subspan(traced));
        map->CollectUnitsOnCells(m_nearCells, live);
    } else {
        map->CollectUnitsOnCells(grid.MarkedCells(), live);
    }
    FilterTargets(*first, live, kKeepHostile);
    ai_units::SplitFallen(live, m_deadCandidates);
}

void CAiController::SeenCellsOfEnemies(const Unit& unit, const TokenMap& units,
                                      const CScanGrid& grid, int x0, int y0, int x1, int y1,
                                      std::span<const WORD> others) {
    m_nearCells.clear();
    if (x0 <= x1 && y0 <= y1) {
        if (const std::uint64_t enemies = EnemyOwnersIn(unit, units, x0, y0, x1, y1))
            m_unitBlocks.CellsOfOwners(x0, y0, x1, y1, enemies, m_nearCells,
                                       [&grid](WORD cell) { return grid.IsVisible(cell); });
    }
    // The cells marked besides the traces' (each once, none a trace marked): those within the
    // bounds have been looked at.
    for (const WORD cell : others) {
        const int x = cell & 0xFF;
        const int y = cell >> 8;
        if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
            continue;
        if (EnemyOwnersIn(unit, units, x, y, x, y) != 0)
            m_nearCells.push_back(cell);
    }
}

template <class Cost>
void CAiController::AssignByCost(UnitGroup& group, Cost cost) {
    ForEachUnit(group, [&](Unit& u) {
        Unit* best = nullptr;
        int bestCost = kNoAttack;
        for (Unit* r : m_liveCandidates) {
            const int c = cost(u, *r);
            if (c < bestCost) {
                best = r;
                bestCost = c;
            }
        }
        Record(u).groupTarget = best;
    });
}

void CAiController::AssignTargets(UnitGroup& group) {
    // AssignByCost with AttackCost, each candidate read once for all the group's units (the
    // costs read nothing the assignment changes).
    m_attackTargets.clear();
    for (const Unit* r : m_liveCandidates)
        m_attackTargets.push_back(AttackTargetOf(*r));
    ForEachUnit(group, [&](Unit& u) {
        const CentredFootprint from = CWorldMap::FootprintOf(u);
        Unit* best = nullptr;
        int bestCost = kNoAttack;
        for (size_t i = 0; i < m_liveCandidates.size(); ++i) {
            const int c = AttackCost(u, from, m_attackTargets[i]);
            if (c < bestCost) {
                best = m_liveCandidates[i];
                bestCost = c;
            }
        }
        Record(u).groupTarget = best;
    });
}

void CAiController::AssignThreats(UnitGroup& group) {
    AssignByCost(group, [this](const Unit& u, const Unit& r) { return MeleeCost(u, r); });
}

void CAiController::ComputeGroupCellCentre(UnitGroup& group) {
    const int n = group.Count();
    if (n == 0)
        return;
    int sumX = 0;
    int sumY = 0;
    ForEachUnit(group, [&](Unit& u) {
        sumX += u.location.X();
        sumY += u.location.Y();
    });
    const int x = sumX / n;
    const int y = sumY / n;
    GroupAiState& g = Record(group);
    g.fineCentre = static_cast<DWORD>(x) + static_cast<DWORD>(y) * 65536u;
    g.centreCell = PackCell(x, y);
    SetGroupSpread(group);
}

template <class Place>
void CAiController::CommonUnitStep(UnitGroup& group, bool goesToPlace, Place place) {
    ForEachUnit(group, [&](Unit& u) {
        UnitAiState& ai = Record(u);
        if (Unit* target = ai.groupTarget.Get()) {
            Attack(u, target);
            return;
        }
        if (goesToPlace) {
            const WORD cell = place(u);
            if (!StandsCentredOn(u, cell)) {
                ai.task = kTaskGoToCell;
                ai.taskCell = cell;
                return;
            }
        }
        if (ai_units::IsComputerUnit(u)) {
            ai.task = kTaskWatch;
            if (u.IsManaCaster())
                ComputerCasterChoice(u);
        } else {
            HealNearby(u);
        }
    });
}

void CAiController::GroupKeepTogether(UnitGroup& group) {
    ComputeGroupCellCentre(group);
    CollectGroupTargets(group);
    GroupAiState& g = Record(group);
    std::erase_if(m_liveCandidates, [&g](const Unit* r) {
        return PackedDistance(r->location.Packed(), g.centreCell) > g.guardRadius;
    });
    AssignTargets(group);
    if (g.engagedFlag == 0) {
        g.guardRadius = static_cast<BYTE>(
            std::min(g.baseRadius + kGuardMargin + m_world.Rng().Below(3), 255));
        g.engagedTurns = 0;
        g.engagedFlag = 1;
    } else {
        ++g.engagedTurns;
    }
    // A unit that joined after the hold order keeps the cell it stands on.
    CommonUnitStep(group, true, [](Unit& u) {
        UnitAiState& ai = Record(u);
        if (ai.homeCell == 0)
            ai.homeCell = u.location.Packed();
        return ai.homeCell;
    });
}

void CAiController::GroupAdvance(UnitGroup& group, WORD cell) {
    CollectGroupTargets(group);
    AssignTargets(group);
    CommonUnitStep(group, true, [cell](Unit&) { return cell; });
}

void CAiController::GroupMarch(UnitGroup& group, WORD /*cell*/) {
    ComputeGroupCentre(group);
    const BYTE speed = Record(group).speed;
    ForEachUnit(group, [&](Unit& u) {
        UnitAiState& ai = Record(u);
        UnitMoveState& m = u.moveState;
        if (StandsCentredOn(u, ai.taskCell) && ai.orderDone == 0) {
            StopUnit(u);
            ai.orderDone = 0;
            StandUnit(u);
            ai.orderDone = 1;
            m.arrived = 0;
        } else if (m.arrived != 0 && u.location.Packed() == m.destination) {
            // As near as the way leads: the unit gives up where it stands.
            StandAtCell(u);
            ai.orderDone = 1;
            m.arrived = 0;
        }
        if (ai.orderDone == 1) {
            IdleBehaviour(u);
        } else {
            if (speed != 0)
                ai.marchMark = 1;
            ai.task = kTaskGoToCell;
        }
    });
}

void CAiController::GroupMarchAndEngage(UnitGroup& group, WORD cell) {
    CollectGroupTargets(group);
    if (m_liveCandidates.empty()) {
        GroupMarch(group, cell);
        return;
    }
    AssignTargets(group);
    CommonUnitStep(group, false, [cell](Unit&) { return cell; });
}

void CAiController::GroupWander(UnitGroup& group) {
    GroupAiState& g = Record(group);
    int farthest = 0;
    ForEachUnit(group, [&](Unit& u) {
        farthest = std::max<int>(farthest, PackedDistance(u.location.Packed(), g.groupTargetCell));
    });
    if (farthest < kWanderArrived || g.wanderCounter > kWanderTurns) {
        // A step that leaves the playable rectangle is drawn again, a bounded number of
        // times: on a small map no step may stay inside, and the last one is held to it.
        const int fromX = g.groupTargetCell & 0xFF;
        const int fromY = g.groupTargetCell >> 8;
        int x = fromX;
        int y = fromY;
        for (int draw = 0; draw < kWanderDraws; ++draw) {
            const auto d = static_cast<size_t>(m_world.Rng().Below(kDirections));
            x = fromX + kDirectionDx[d] * kWanderStep;
            y = fromY + kDirectionDy[d] * kWanderStep;
            if (IsOnMap(x, y))
                break;
        }
        g.groupTargetCell = ClampToMap(x, y);
        g.wanderCounter = 0;
        // The march walks each unit to its task cell: every unit heads for the new cell.
        const int toX = g.groupTargetCell & 0xFF;
        const int toY = g.groupTargetCell >> 8;
        ForEachUnit(group, [&](Unit& u) { SetMoveTarget(u, toX, toY); });
    }
    GroupMarchAndEngage(group, g.groupTargetCell);
    if (g.wanderCounter < 255)
        ++g.wanderCounter;
}

void CAiController::GroupBehaviour(UnitGroup& group, BYTE mode) {
    GroupAiState& g = Record(group);
    switch (mode) {
    case kGroupKeepTogether:
        GroupKeepTogether(group);
        break;
    case kGroupAdvance:
        GroupAdvance(group, g.groupTargetCell);
        break;
    case kGroupMarch:
        GroupMarch(group, g.groupTargetCell);
        break;
    case kGroupMarchAndEngage:
        GroupMarchAndEngage(group, g.groupTargetCell);
        break;
    case kGroupWander:
        GroupWander(group);
        break;
    default:
        break;
    }
}

void CAiController::CollectGroupThreats(UnitGroup& group) {
    CollectGroupTargets(group);
    AssignThreats(group);
}
