// The order entry points: how players, scripts and the host tell units what to do. An order
// moves nothing; it stops the units' current activity and writes their AI state, its
// parameters and the group's mode.
#include <algorithm>
#include <memory>

#include "ai/aicontroller.h"
#include "ai/aiunits.h"
#include "world/lists/unitgroup.h"
#include "world/map/worldmap.h"
#include "world/objects/building.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"

using ai_units::ForEachUnit;
using ai_units::Record;

namespace {

// Out-of-range values stop at the ends instead of wrapping: 300 gives 255, where a bare cast would
// give 44, and -5 gives 0.
BYTE ToByte(int v) {
    return static_cast<BYTE>(std::clamp(v, 0, 255));
}

} // namespace

// The common first step of the orders. It leaves orderCode, task and orderDone alone, so callers
// write those themselves, and it puts taskRange back to the unit's reach, so a caller that needs
// another range must set it after this call.
void CAiController::StopUnit(Unit& unit) {
    UnitMoveState& m = unit.moveState;
    if (m.targetFacing != m.facing) {
        m.targetFacing = m.facing;
        m.turning = 0;
    }
    // A reservation is given back only by a unit centred on its cell and only if it is for some
    // other cell. A unit between two cells keeps the one it has reserved.
    if (m.reservedNext != 0 && unit.location.IsCentred() &&
        unit.location.Packed() != m.reservedNext) {
        if (CWorldMap* map = m_map.Get())
            map->ReleaseDestination(unit);
    }
    UnitAiState& ai = Record(unit);
    ai.taskRange = unit.reach;
    ai.chosenCast = 0;
    m.followed.Reset();
    unit.actionCode = kActionIdle;
}

// Also the fallback for orders a unit cannot carry out, such as guarding or attacking itself or
// casting with no spell selected. The home cell is the cell it is on now.
void CAiController::StandAtCell(Unit& unit) {
    StopUnit(unit);
    UnitAiState& ai = Record(unit);
    ai.orderDone = 0;
    unit.orderCode = kAiStand;
    ai.homeCell = unit.location.Packed();
    ai.task = kTaskNone;
}

// The target goes through ClampToMap, which matters for formation moves: a unit's offset can carry
// its own target over the edge although the ordered cell is on the map.
void CAiController::SetMoveTarget(Unit& unit, int x, int y) {
    StopUnit(unit);
    UnitAiState& ai = Record(unit);
    ai.orderDone = 0;
    unit.orderCode = kAiMove;
    ai.taskCell = ClampToMap(x, y);
    unit.moveState.arrived = 0;
    ai.task = kTaskGoToCell;
}

// The units keep their old orderCode here, so callers must write a new one. The group mode falls
// back to each unit alone, so an order that wants another mode sets it after this call.
void CAiController::ClearGroup(UnitGroup& group) {
    ForEachUnit(group, [this](Unit& u) {
        StopUnit(u);
        Record(u).orderDone = 0;
    });
    Record(group).groupMode = kGroupEachAlone;
}

// Averages the fine positions, at 256 fine units to a cell: units at fine x 1280 and 1792 average
// 1536, which is cell 6. An empty group returns 0 and leaves its record as it was.
DWORD CAiController::ComputeGroupCentre(UnitGroup& group) {
    const DWORD n = static_cast<DWORD>(group.Count());
    if (n == 0)
        return 0;
    DWORD sumX = 0;
    DWORD sumY = 0;
    ForEachUnit(group, [&](Unit& u) {
        sumX += u.location.FineX();
        sumY += u.location.FineY();
    });
    const DWORD fineX = sumX / n;
    const DWORD fineY = sumY / n;
    GroupAiState& g = Record(group);
    // x goes in the low 16 bits and y in the high 16. The centre cell must be stored before
    // SetGroupSpread runs, since that measures distances from it.
    g.fineCentre = (fineX & 0xFFFF) | (fineY << 16);
    g.centreCell = PackCell(static_cast<int>(fineX / 256), static_cast<int>(fineY / 256));
    SetGroupSpread(group);
    return g.fineCentre;
}

void CAiController::SetGroupSpread(UnitGroup& group) {
    GroupAiState& g = Record(group);
    BYTE spread = 0;
    BYTE leash = 0;
    BYTE extent = 0;
    ForEachUnit(group, [&](Unit& u) {
        const int d = PackedDistance(u.location.Packed(), g.centreCell);
        const int r = LeashDistance(u);
        spread = std::max(spread, ToByte(d));
        leash = std::max(leash, ToByte(r));
        // The largest sum for a single unit, not the sum of the two maxima: with distance 2 and
        // leash 7 for one unit, 5 and 3 for another, spread is 5, leash is 7 and extent is 9, not
        // 12.
        extent = std::max(extent, ToByte(d + r));
    });
    g.spread = spread;
    g.largestLeash = leash;
    g.extent = extent;
}

void CAiController::OrderMove(UnitGroup& group, int x, int y) {
    MoveGroup(group, x, y, kGroupMarch);
}

void CAiController::OrderSwarm(UnitGroup& group, int x, int y) {
    SwarmGroupTo(group, x, y);
}

void CAiController::SwarmGroupTo(UnitGroup& group, int x, int y) {
    MoveGroup(group, x, y, kGroupMarchAndEngage);
}

// Shared by the march and the swarm, which differ only in the mode stored at the end. Without a
// formation each unit heads for the same cell; with one, each keeps its offset from the group's
// centre.
void CAiController::MoveGroup(UnitGroup& group, int x, int y, BYTE mode) {
    ClearGroup(group);
    const Player* owner = group.Owner();
    // A group with no owner, or whose owner has no AI record, counts as mode 0 and moves without
    // formation.
    const BYTE formationMode = owner && owner->ai ? owner->ai->formationMode : BYTE{0};
    bool formation = false;
    if (formationMode != 0) {
        ComputeGroupCentre(group);
        formation = true;
        // In mode 2 a single unit further than kFormationLimit from the centre breaks the
        // formation for the whole group.
        if (formationMode == 2) {
            const WORD centre = Record(group).centreCell;
            ForEachUnit(group, [&](Unit& u) {
                if (PackedDistance(u.location.Packed(), centre) > kFormationLimit)
                    formation = false;
            });
        }
    }
    ClearGroup(group);

    GroupAiState& g = Record(group);
    // These are used only in formation, when ComputeGroupCentre has just refreshed the centre
    // cell; otherwise the cell may date from an earlier order.
    const int centreX = g.centreCell & 0xFF;
    const int centreY = g.centreCell >> 8;
    // The starting value also caps the formation's speed at 250.
    int slowest = 250;
    ForEachUnit(group, [&](Unit& u) {
        if (!formation) {
            SetMoveTarget(u, x, y);
            return;
        }
        UnitAiState& ai = Record(u);
        // With the centre at (10, 10), a unit at (12, 9) gets the offset (2, -1), so an order to
        // (30, 40) sends it to (32, 39).
        ai.formationDx = static_cast<short>(u.location.X() - centreX);
        ai.formationDy = static_cast<short>(u.location.Y() - centreY);
        SetMoveTarget(u, x + ai.formationDx, y + ai.formationDy);
        slowest = std::min<int>(slowest, u.speed);
    });
    if (formation)
        g.speed = ToByte(slowest);
    g.groupMode = mode;
    g.groupTargetCell = ClampToMap(x, y);
}

// Decided unit by unit: one for which AttackCost finds no attack, or which is itself the target,
// stands where it is while the others attack. The group mode stays as ClearGroup left it.
void CAiController::OrderAttack(UnitGroup& group, Token& target) {
    ClearGroup(group);
    ForEachUnit(group, [&](Unit& u) {
        const int cost = AttackCost(u, target);
        StopUnit(u);
        UnitAiState& ai = Record(u);
        ai.orderDone = 0;
        if (cost == kNoAttack || &u == &target) {
            StandAtCell(u);
        } else {
            u.orderCode = kAiAttack;
            ai.taskTarget = &target;
            ai.taskRange = u.reach;
        }
        ai.task = kTaskNone;
    });
}

// The group holds round its present centre, with a radius that covers its extent and is at least
// the wanted range.
void CAiController::OrderHold(UnitGroup& group, int range) {
    ClearGroup(group);
    ForEachUnit(group, [this](Unit& u) {
        StopUnit(u);
        UnitAiState& ai = Record(u);
        u.orderCode = kAiHold;
        // A unit between cells takes the cell it is moving into as home, so that it is not drawn
        // back to the one it is leaving.
        ai.homeCell = u.location.IsCentred() ? u.location.Packed() : u.moveState.nextCell;
        ai.task = kTaskNone;
    });
    GroupAiState& g = Record(group);
    g.groupMode = kGroupKeepTogether;
    ComputeGroupCentre(group);
    g.holdCentre = g.centreCell;
    g.guardRadius = g.baseRadius = g.extent;
    // Only the low byte of the range counts, so 256 is taken as 0 and selects m_minimalGuardRange.
    // With an extent of 9, a range of 12 raises the radius to 12, while a range of 5 leaves it at
    // 9.
    const BYTE wanted =
        static_cast<BYTE>(range) != 0 ? static_cast<BYTE>(range) : ToByte(m_minimalGuardRange);
    if (g.guardRadius < wanted)
        g.guardRadius = g.baseRadius = wanted;
}

void CAiController::OrderStop(UnitGroup& group) {
    ClearGroup(group);
    ForEachUnit(group, [this](Unit& u) { StandAtCell(u); });
    // Must follow ClearGroup, which has just set the mode to each unit alone.
    Record(group).groupMode = kGroupHoldAndFight;
}

// Leaves a group in the same state as a stop order: units standing at their cells, ready to fight.
void CAiController::RegisterGroup(UnitGroup& group) {
    ForEachUnit(group, [this](Unit& u) { StopUnit(u); });
    OrderStop(group);
}

void CAiController::OrderRetreat(UnitGroup& group) {
    ClearGroup(group);
    ForEachUnit(group, [this](Unit& u) {
        StopUnit(u);
        u.orderCode = kAiRetreat;
        Record(u).task = kTaskNone;
    });
    Record(group).groupMode = kGroupEachAlone;
}

void CAiController::OrderGuard(UnitGroup& group, Unit& protectedUnit, int range) {
    GuardGroup(group, protectedUnit, range, kAiGuard);
}

void CAiController::OrderEscort(UnitGroup& group, Unit& protectedUnit, int range) {
    GuardGroup(group, protectedUnit, range, kAiEscort);
}

// GuardWithUnit writes kAiGuard, which is then replaced by the wanted state. The protected unit is
// passed over, because it may belong to the group itself and has been told to stand.
void CAiController::GuardGroup(UnitGroup& group, Unit& protectedUnit, int range, int state) {
    ClearGroup(group);
    ForEachUnit(group, [&](Unit& u) {
        GuardWithUnit(u, protectedUnit, range);
        if (&u != &protectedUnit)
            u.orderCode = state;
    });
}

void CAiController::GuardWithUnit(Unit& unit, Unit& protectedUnit, int range) {
    StopUnit(unit);
    UnitAiState& ai = Record(unit);
    ai.orderDone = 0;
    if (&unit == &protectedUnit) {
        StandAtCell(unit);
        return;
    }
    unit.orderCode = kAiGuard;
    ai.protectedUnit = &protectedUnit;
    ai.task = kTaskNone;
    // As with holding, only the low byte counts, and 0 selects the default range; OrderAccompany
    // relies on this.
    ai.guardRange = static_cast<BYTE>(range) != 0 ? static_cast<BYTE>(range) : kDefaultGuardRange;
}

void CAiController::OrderAccompany(Unit& unit, Unit& protectedUnit) {
    GuardWithUnit(unit, protectedUnit, 0);
}

void CAiController::OrderPatrol(UnitGroup& group, int x, int y) {
    // Checked before ClearGroup, so a cell off the map leaves the group's present orders
    // undisturbed.
    if (!IsOnMap(x, y))
        return;
    ClearGroup(group);
    ForEachUnit(group, [&](Unit& u) { PatrolWithUnit(u, x, y); });
}

void CAiController::PatrolWithUnit(Unit& unit, int x, int y) {
    if (!IsOnMap(x, y))
        return;
    StopUnit(unit);
    UnitAiState& ai = Record(unit);
    ai.orderDone = 0;
    unit.orderCode = kAiPatrol;
    ai.homeCell = unit.location.Packed();
    // The route is the unit's own cell and the ordered one. The first leg goes to the far end, as
    // the unit already stands at the other.
    ai.waypoints = {unit.location.Packed(), PackCell(x, y)};
    ai.patrolDestination = PackCell(x, y);
    ai.legUnderWay = 0;
    ai.task = kTaskNone;
}

// The route comes from the group's record, and each unit gets its own copy with its present cell
// added last: a path A, B becomes A, B, own cell. With an empty path the unit's own cell is both
// the only waypoint and the destination.
void CAiController::AssignPatrolPath(UnitGroup& group) {
    ClearGroup(group);
    const std::vector<WORD> path = Record(group).waypoints;
    ForEachUnit(group, [&](Unit& u) {
        UnitAiState& ai = Record(u);
        ai.waypoints = path;
        StopUnit(u);
        ai.orderDone = 0;
        u.orderCode = kAiPatrol;
        ai.homeCell = u.location.Packed();
        ai.patrolDestination = path.empty() ? u.location.Packed() : path.front();
        ai.waypoints.push_back(u.location.Packed());
        ai.legUnderWay = 0;
        ai.task = kTaskNone;
    });
}

void CAiController::OrderCastOnUnit(UnitGroup& group, Unit& target) {
    CastGroup(group, &target, 0, 0);
}

void CAiController::OrderCastAtPlace(UnitGroup& group, int x, int y) {
    if (!IsOnMap(x, y))
        return;
    CastGroup(group, nullptr, x, y);
}

// A null target selects the cast at the cell (x, y); otherwise the coordinates are ignored. Units
// with no selected spell stand.
void CAiController::CastGroup(UnitGroup& group, Unit* target, int x, int y) {
    ClearGroup(group);
    ForEachUnit(group, [&](Unit& u) {
        Spell* spell = u.selectedSpell.Get();
        if (!spell) {
            StandAtCell(u);
        } else {
            StopUnit(u);
            UnitAiState& ai = Record(u);
            ai.orderDone = 0;
            ai.castSpell = spell;
            if (target) {
                u.orderCode = kAiCastOnUnit;
                ai.castTarget = target;
            } else {
                u.orderCode = kAiCastAtCell;
                ai.castX = static_cast<BYTE>(x);
                ai.castY = static_cast<BYTE>(y);
            }
            // Has to come after StopUnit, which would put the unit's reach back in place of the
            // spell's range.
            ai.taskRange = SpellRange(*spell);
            ai.task = kTaskNone;
        }
        // The selection is used up by the order, so another cast order needs a new selection or
        // the unit just stands.
        u.selectedSpell.Reset();
    });
    Record(group).groupMode = kGroupEachAlone;
}

void CAiController::ClearGroupTasks(UnitGroup& group) {
    ForEachUnit(group, [this](Unit& u) {
        StopUnit(u);
        Record(u).orderDone = 0;
    });
    Record(group).groupMode = kGroupEachAlone;
}

// The unit is sent towards a cell inside the footprint, with a range that grows with the width. A
// building 3 wide at (20, 30) gives the cell (21, 31) and range 2; one 2 wide gives (20, 30)
// itself and range 1.
void CAiController::OrderEnterBuilding(Unit& unit, Building& building) {
    StopUnit(unit);
    UnitAiState& ai = Record(unit);
    ai.orderDone = 0;
    unit.orderCode = kAiEnterBuilding;
    ai.building = &building;
    ai.task = kTaskNone;
    const int x = building.location.X();
    const int y = building.location.Y();
    const int width = building.footprintWidth;
    int step = 0;
    if (width <= 2) {
        ai.taskRange = 1;
    } else if (width <= 4) {
        ai.taskRange = 2;
        step = 1;
    } else {
        ai.taskRange = 3;
        step = 2;
    }
    ai.taskCell = ClampToMap(x + step, y + step);
}

void CAiController::OrderPickUp(Unit& unit, int x, int y) {
    if (!IsOnMap(x, y))
        return;
    StopUnit(unit);
    UnitAiState& ai = Record(unit);
    ai.orderDone = 0;
    unit.orderCode = kAiPickUp;
    // The cell needs no clamping, having passed the map check above.
    ai.taskCell = PackCell(x, y);
    unit.moveState.arrived = 0;
    ai.task = kTaskNone;
}

// The single-unit form of OrderAttack. It does not ask AttackCost, so the caller settles whether
// the unit can attack, and it leaves the group's mode alone.
void CAiController::AttackWithUnit(Unit& unit, Token& target) {
    StopUnit(unit);
    UnitAiState& ai = Record(unit);
    ai.orderDone = 0;
    if (&unit == &target) {
        StandAtCell(unit);
        return;
    }
    unit.orderCode = kAiAttack;
    ai.taskTarget = &target;
    ai.taskRange = unit.reach;
    ai.task = kTaskNone;
}

void CAiController::StandUnit(Unit& unit) {
    StandAtCell(unit);
}

void CAiController::SetIdleAtPosition(Unit& unit) {
    StandAtCell(unit);
}
