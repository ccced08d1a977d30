// Units moving over the map: the AI's decisions, steps from cell to cell with their speed,
// the crossing into the next cells, reservations of the cells a step needs, and the teleport
// special at a step's end.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "world/core/saturate.h"
#include "world/lists/unitgroup.h"
#include "world/map/worldmap.h"
#include "world/objects/unit.h"
#include "world/services/ai.h"
#include "world/services/console.h"
#include "world/world.h"

namespace {

// Half the square root of 2, for the two parts of a diagonal step.
constexpr double kDiagonalPart = 0.707;
constexpr int kFineCell = 256;
// A step's speed in fine units a sub-step, at the ends of its range.
constexpr int kSlowest = 1;
// Keeps a step along either axis within a signed char, the type StartStep stores it in.
constexpr int kFastest = 63;
// The steepest slope that changes a walker's speed, in height units.
constexpr int kSteepest = 32;
// What the AI record's wait code says when the unit turned toward a blocked waypoint.
constexpr BYTE kWaitTurned = 10;

WORD CellOf(WORD fineX, WORD fineY) {
    return PackCell(fineX / kFineCell, fineY / kFineCell);
}

void AppendCell(std::string& text, WORD cell) {
    text += "(";
    text += std::to_string(cell & 0xFF);
    text += ", ";
    text += std::to_string(cell >> 8);
    text += ")";
}

// Posts "Unit <id> <what> (x, y): it stays on (x, y)" on the world's console.
void PostStays(const Unit& unit, const char* what, WORD to, WORD stays) {
    World* world = unit.WorldOrNull();
    if (!world)
        return;
    std::string line = "Unit ";
    line += std::to_string(unit.Id());
    line += " ";
    line += what;
    line += " ";
    AppendCell(line, to);
    line += ": it stays on ";
    AppendCell(line, stays);
    world->Console().Post(line);
}

// Whether (x, y) lies in the square footprint of the given size at (fx, fy).
bool InFootprint(int x, int y, int fx, int fy, int size) {
    return x >= fx && x < fx + size && y >= fy && y < fy + size;
}

} // namespace

// Makes one decision or one sub-step per call. A unit off its cell's centre just finishes its
// step, so planning and turning happen on centred cells. Otherwise the long route is renewed if
// need be, then the short dynamic path, and then StepAlongPath turns the unit or starts a step.
void CWorldMap::MoveTowardCell(Unit& unit, WORD goal, BYTE range) {
    UnitMoveState& m = unit.moveState;
    const WORD own = unit.location.Packed();
    if (!unit.location.IsCentred()) {
        StepUnit(unit);
        return;
    }
    // Within a stop range it only turns; a unit on its goal (range 0) goes on to find itself
    // arrived.
    if (range != 0 && PackedDistance(own, goal) <= range) {
        TurnUnitTo(unit, DirectionToCellCoarse(unit, goal));
        return;
    }
    AddSaturated(m.dynamicAge, 1);
    // With the default refresh rate of 16, the long route is searched again once 17 dynamic plans
    // have been made on it. Emptying the dynamic path makes the test further down plan a new one
    // from the new route.
    if (goal != m.lastGoal || m.dynamicPlans > m_params.staticRefreshRate) {
        FindPath(unit, own & 0xFF, own >> 8, goal & 0xFF, goal >> 8, true);
        m.arrived = 0;
        m.lastGoal = goal;
        PlanStaticDestination(unit);
        m.dynamicPlans = 0;
        unit.dynamicPath.clear();
    }
    // The destination is the end of the route found, which need not be the goal. Without a route
    // it is the unit's own cell, so the unit counts as arrived at once.
    if (own == m.destination) {
        m.arrived = 1;
        return;
    }
    if (unit.dynamicPath.empty() || m.dynamicAge > m_params.dynamicRefreshRate) {
        // While the unit waits, the age and the path stay as they are, so the next centred call
        // that gets here asks again.
        if (WaitsForBlockedCell(unit))
            return;
        PlanDynamicTarget(unit);
        AddSaturated(m.dynamicPlans, 1);
        m.dynamicAge = 0;
    }
    StepAlongPath(unit);
}

// Like MoveTowardCell, but the goal can move, so the long route is renewed according to its length
// and the target's cell is remembered with each plan.
void CWorldMap::MoveTowardUnit(Unit& unit, Token& target, BYTE range) {
    UnitMoveState& m = unit.moveState;
    const WORD own = unit.location.Packed();
    const WORD c = target.location.Packed();
    if (!unit.location.IsCentred()) {
        StepUnit(unit);
        return;
    }
    if (DistanceBetween(unit, target) <= range) {
        TurnUnitTo(unit, DirectionToUnit(unit, target));
        return;
    }
    AddSaturated(m.dynamicAge, 1);
    // A new target forces a long plan: 255 plans exceed the limit of 1 for an empty route, and a
    // length of 255 is above the default StaticIsntNeeded of 5, so FindPath runs instead of the
    // shortcut.
    if (m.followed.Get() != &target) {
        m.dynamicPlans = 255;
        unit.staticPath.clear();
        m.staticLength = 255;
        m.destination = c;
        m.targetCellAtPlan = c;
    }
    const int notNeeded = m_params.staticIsntNeeded;
    // Longer routes are kept for more dynamic plans: a route of 12 cells gives a limit of 12 / 3 +
    // 1 = 5 and is renewed when the count reaches 6, while a route of one cell is renewed at 2.
    if (m.dynamicPlans > unit.staticPath.size() / 3 + 1) {
        // Near the target the long route is the destination itself.
        if (m.staticLength <= notNeeded)
            unit.staticPath.assign(1, m.destination);
        else
            FindPath(unit, own & 0xFF, own >> 8, c & 0xFF, c >> 8, true, &target);
        m.staticLength = static_cast<WORD>(unit.staticPath.size());
        m.lastGoal = c;
        PlanStaticDestination(unit);
        m.targetCellAtPlan = c;
        m.followed = &target;
        m.dynamicPlans = 0;
        if (m.staticLength > notNeeded)
            unit.dynamicPath.clear();
    }
    // The unit stands at the route's end and the target hasn't left its cell since the plan.
    // Letting go of the target makes the next call that finds it out of range treat it as new and
    // plan from the start.
    if (own == m.destination && m.targetCellAtPlan == c) {
        AddSaturated(m.dynamicPlans, 1);
        m.followed.Reset();
        return;
    }
    // No dynamic plan is made while the unit is still turning; StepAlongPath goes on with the turn
    // first.
    if ((unit.dynamicPath.empty() || m.dynamicAge > m_params.dynamicRefreshRate) &&
        m.facing == m.targetFacing) {
        PlanDynamicTarget(unit, &target);
        m.targetCellAtDynamicPlan = c;
        m.cellAtDynamicPlan = own;
        AddSaturated(m.dynamicPlans, 1);
        m.dynamicAge = 0;
    }
    StepAlongPath(unit);
}

// With no route the unit's own cell becomes the destination, which the callers' comparison with
// the own cell relies on. It sets noPath but doesn't clear it when a route exists.
void CWorldMap::PlanStaticDestination(Unit& unit) {
    UnitMoveState& m = unit.moveState;
    if (!unit.staticPath.empty()) {
        m.destination = unit.staticPath.back();
    } else {
        m.destination = unit.location.Packed();
        m.noPath = 1;
    }
}

// True means the unit makes no step in this call. That takes a first route cell right next to the
// unit, a footprint there that is not free, and a non-zero answer from the AI; without an AI it
// doesn't wait. The AI record's task gets the wait code if the unit had to turn, and 0 if it faced
// the cell already.
bool CWorldMap::WaitsForBlockedCell(Unit& unit) {
    if (unit.staticPath.empty())
        return false;
    const WORD w = unit.staticPath.front();
    if (PackedDistance(unit.location.Packed(), w) != 1 || FootprintFreeDynamic(unit, w))
        return false;
    if (!m_ai || m_ai->BlockedCellAnswer(unit, w) == 0)
        return false;
    const BYTE toward = DirectionToCellCoarse(unit, w);
    BYTE wait = 0;
    if (unit.moveState.facing != toward) {
        TurnUnitTo(unit, toward);
        wait = kWaitTurned;
    }
    if (unit.ai)
        unit.ai->task = wait;
    return true;
}

// Expects a centred unit. The next cell is reserved before the unit turns toward it, and the
// reservation lasts over the calls spent turning, because reservedNext then equals next and the
// block is skipped. The step starts once the facing matches.
void CWorldMap::StepAlongPath(Unit& unit) {
    UnitMoveState& m = unit.moveState;
    if (unit.dynamicPath.empty()) {
        TurnStep(unit);
        return;
    }
    const WORD own = unit.location.Packed();
    const WORD next = unit.dynamicPath.front();
    m.nextCell = next;
    m.stepStartCell = own;
    m.stepMark = 0;
    // A reservedNext of 0 stands for no reservation. An older one is given back before the new
    // cell is tested and taken.
    if (m.reservedNext != next) {
        if (m.reservedNext != 0)
            ClearReservation(unit, m.reservedNext);
        m.reservedNext = 0;
        // Another unit got there first since the stretch was planned: plan again.
        if (!CellsOpenForStep(unit, next)) {
            unit.dynamicPath.clear();
            m.nextCell = 0;
            TurnStep(unit);
            return;
        }
        ReserveCell(unit, next);
        m.reservedNext = next;
    }
    m.targetFacing = DirectionToCell(unit, next);
    if (m.facing != m.targetFacing) {
        TurnUnitTo(unit, m.targetFacing);
        return;
    }
    // The first sub-step is made in this same call. It leaves the unit off centre, which sends the
    // following calls to StepUnit until the step ends.
    StartStep(unit, own, m.facing);
    m.stepCount = 0;
    AdvanceSubCell(unit);
}

// Cells the unit already covers are skipped, since its own presence there must not stop it. A unit
// of size 2 going from (10, 10) to (11, 10) has just (12, 10) and (12, 11) tested.
bool CWorldMap::CellsOpenForStep(const Unit& unit, WORD cell) const {
    const int size = std::max(unit.GetSize(), 1);
    const int ownX = unit.location.X();
    const int ownY = unit.location.Y();
    const BYTE mask = unit.moveState.blockMask;
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            const int x = (cell & 0xFF) + i;
            const int y = (cell >> 8) + j;
            if (!InFootprint(x, y, ownX, ownY, size) && (m_dynamic[PackCell(x, y)] & mask))
                return false;
        }
    }
    return true;
}

// A cell with effects costs a quarter, in whole numbers: 6 becomes 1, and a cost below 4 becomes
// 0, which StartStep has to allow for.
int CWorldMap::MoveCost(WORD cell) const {
    const MapCellEntry* entry = (m_static[cell] & kCellHasEntry) ? m_entries.Find(cell) : nullptr;
    return entry && entry->effectCount != 0 ? m_cost[cell] / 4 : m_cost[cell];
}

// Works out the direction, the stride along each axis and the number of sub-steps, and leaves them
// in the move state for AdvanceSubCell. It doesn't move the unit.
void CWorldMap::StartStep(Unit& unit, WORD cell, BYTE facing) {
    UnitMoveState& m = unit.moveState;
    // Rounds the facing to the nearest of eight directions. The byte cast wraps the top end: 250 +
    // 16 is 266, which becomes 10 and gives direction 0, as facing 0 does.
    const int d = static_cast<BYTE>(facing + 16) / 32;
    const WORD next = static_cast<WORD>(cell + DirectionOffset(d));
    m.stepDirection = static_cast<WORD>(d);

    // A non-zero speed in the group's AI record replaces the unit's own.
    int base = unit.speed;
    if (const UnitGroup* group = unit.Group(); group && group->ai && group->ai->speed != 0)
        base = group->ai->speed;
    int speed = base;
    if (unit.GetMoveKind() == 1) {
        // Going down is faster, going up slower, by half at most (32 / 64). With base 20 and
        // multiplier 8, v is 160; a drop of 16 adds 40, and over cost 8 the speed is 200 / 8 = 25.
        // The same climb gives 120 / 8 = 15, and level ground gives 20, the base itself.
        const int slope = std::clamp(Height(cell) - Height(next), -kSteepest, kSteepest);
        int v = m_params.speedMultiplier * base;
        v = slope < 0 ? v - ((-slope * v) >> 6) : v + ((slope * v) >> 6);
        // The mean cost of both cells is the divisor, so a mean of 0 is replaced by 8 to avoid
        // dividing by zero.
        int a = (MoveCost(cell) + MoveCost(next)) / 2;
        if (a == 0)
            a = 8;
        speed = v / a;
    }
    speed = std::clamp(speed, kSlowest, kFastest);
    m.stepSpeed = static_cast<WORD>(speed);

    const int dx = kDirectionDx[d];
    const int dy = kDirectionDy[d];
    int stepX = speed * dx;
    int stepY = speed * dy;
    if (dx != 0 && dy != 0) {
        // A diagonal step moves at least one fine unit along each axis.
        const int part = std::max(static_cast<int>(speed * kDiagonalPart), 1);
        stepX = part * dx;
        stepY = part * dy;
    }
    m.stepX = static_cast<signed char>(stepX);
    m.stepY = static_cast<signed char>(stepY);
    // Rounds the count up so that the strides span at least a whole cell: a stride of 20 needs 13
    // sub-steps (260 units), and a diagonal one of 14 needs 19. Centring at the end takes off the
    // excess.
    const int along = stepX != 0 ? std::abs(stepX) : stepY != 0 ? std::abs(stepY) : 1;
    m.stepsPerCell = static_cast<WORD>((kFineCell + along - 1) / along);
}

// Moves the unit by one stride. At 20 units a sub-step, a unit going east from the centre is at
// 248 after six and crosses on the seventh, at 268. A refused crossing leaves the position alone
// while the count goes on, so the step still ends, centred in the cell the unit never left.
void CWorldMap::AdvanceSubCell(Unit& unit) {
    UnitMoveState& m = unit.moveState;
    CLocation& at = unit.location;
    ++m.stepCount;
    WORD fineX = static_cast<WORD>(at.FineX() + m.stepX);
    const WORD fineY = static_cast<WORD>(at.FineY() + m.stepY);
    // A step that lands on a cell corner stays in the western column.
    if ((m.stepDirection == 1 || m.stepDirection == 5) && (fineX & 0xFF) == 0 &&
        (fineY & 0xFF) == 0)
        --fineX;
    if (CellOf(fineX, fineY) == at.Packed())
        at.SetFine(fineX, fineY);
    else
        CrossInto(unit, fineX, fineY);
    if (m.stepCount >= m.stepsPerCell)
        at.Centre();
}

// Changes nothing, so CrossInto can turn back before it has taken the unit off its cells. Flyers
// are checked against flyers, other kinds against walkers.
bool CWorldMap::CanCrossInto(const Unit& unit, int x, int y) const {
    const int size = std::max(unit.GetSize(), 1);
    const bool flyer = unit.GetMoveKind() == 3;
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            if (!IsOnGrid(x + i, y + j))
                return false;
            const WORD c = PackCell(x + i, y + j);
            const Unit* holder = flyer ? UpperUnitAt(c) : UnitAt(c);
            // The unit may already hold only cells of the footprint it leaves.
            if (holder && (holder != &unit ||
                           !InFootprint(x + i, y + j, unit.location.X(), unit.location.Y(), size)))
                return false;
        }
    }
    return true;
}

// Moves the unit's occupancy along with its position. The old cells must be cleared while the
// location still names them, and the new ones taken after it has changed.
void CWorldMap::CrossInto(Unit& unit, WORD fineX, WORD fineY) {
    CLocation& at = unit.location;
    if (!UnitCellBit(unit.GetMoveKind())) { // stands on no cell
        at.SetFine(fineX, fineY);
        return;
    }
    // Another unit holds a cell it needs: it keeps to its own cells, short of the border.
    if (!CanCrossInto(unit, fineX / kFineCell, fineY / kFineCell))
        return;
    const CLocation before = at;
    RemoveUnitCells(unit);
    // Keeps a claim on the cell being left until EndStep clears the one on the step's start cell.
    MarkReservation(unit, before.Packed());
    at.SetFine(fineX, fineY);
    if (AddUnit(unit))
        return;
    // Posted before the location is put back, because the message reads the refused cell from it.
    // AddUnit has by then given back the cells it took, so the unit can be added again where it
    // was.
    PostStays(unit, "can't enter", at.Packed(), before.Packed());
    at = before;
    AddUnit(unit);
}

void CWorldMap::StepUnit(Unit& unit) {
    AdvanceSubCell(unit);
    if (unit.location.IsCentred())
        EndStep(unit);
}

// Closes the step: clears its counters, gives back the reservations and empties the dynamic path,
// so each step is followed by a new dynamic plan. A non-zero stepsPerCell shows that a step was
// under way; without one no reservation is cleared.
void CWorldMap::EndStep(Unit& unit) {
    UnitMoveState& m = unit.moveState;
    const bool stepping = m.stepsPerCell != 0;
    m.stepsPerCell = 0;
    m.stepCount = 0;
    m.stepSpeed = 0;
    const WORD own = unit.location.Packed();
    if (stepping) {
        ClearReservation(unit, m.stepStartCell);
        // A step that could not cross gives its next cell back.
        if (m.reservedNext != 0 && m.reservedNext != own) {
            ClearReservation(unit, m.reservedNext);
            if (own == m.stepStartCell)
                PostStays(unit, "could not enter", m.reservedNext, own);
        }
    }
    m.reservedNext = 0;
    m.reservedCell = 0;
    unit.dynamicPath.clear();

    const MapCellEntry* entry = (m_static[own] & kCellHasEntry) ? m_entries.Find(own) : nullptr;
    // Comes last because a teleport changes the unit's cell, while the clearing above works with
    // the cell where the step ended.
    if (entry && entry->SpecialKind() == kSpecialTeleport) {
        const int x = entry->special[4];
        const int y = entry->special[5];
        TeleportUnit(unit, x, y);
    }
}

bool CWorldMap::NextPathStep(Unit& unit) {
    if (unit.staticPath.empty())
        return false;
    unit.dynamicPath.clear();
    return SeedStep(unit);
}

// Prepares the dynamic path for a unit that has a long route. In mid-step the cell it is heading
// for goes to the front, so the step isn't lost; with an empty path the unit is aimed at the
// route's end, by its target facing alone. False means there is no route.
bool CWorldMap::SeedStep(Unit& unit) {
    if (unit.staticPath.empty())
        return false;
    UnitMoveState& m = unit.moveState;
    if (!unit.location.IsCentred() && m.nextCell != 0)
        unit.dynamicPath.push_front(m.nextCell);
    if (unit.dynamicPath.empty()) {
        const BYTE toward = DirectionToCell(unit, unit.staticPath.back());
        if (toward != m.facing)
            m.targetFacing = toward;
    }
    return true;
}

// Returns the unit's own cell, with nothing released, if that is the cell it has reserved.
// Otherwise it drops the reservation and the destination and returns 0.
WORD CWorldMap::ReleaseDestination(Unit& unit) {
    UnitMoveState& m = unit.moveState;
    const WORD own = unit.location.Packed();
    if (m.reservedNext == own)
        return own;
    if (m.reservedNext != 0)
        ClearReservation(unit, m.reservedNext);
    m.reservedNext = 0;
    m.reservedCell = 0;
    m.destination = 0;
    return 0;
}

// The static route stays; only the short path and the reservation go.
void CWorldMap::ClearPath(Unit& unit) {
    GiveBackReservation(unit, unit.location.Packed(), false);
    unit.dynamicPath.clear();
}
