// The task executor: at every sub-step, from Unit::Act, each living unit's task is carried on
// by one sub-step and the unit is left the action Unit::Act performs next. Also the world's
// questions that come from movement and blows: whether to wait for a blocked cell, and the
// notice that a unit was hit.
#include <algorithm>

#include "ai/aicontroller.h"
#include "ai/aiunits.h"
#include "world/lists/tokenmap.h"
#include "world/lists/unitgroup.h"
#include "world/map/worldmap.h"
#include "world/objects/building.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"
#include "world/world.h"

namespace {

// A phase of striking or casting ends once it has lasted this many sub-steps and the unit's
// attack sequence is over.
constexpr BYTE kShortestPhase = 2;
// A watching unit looks round when a draw is below this (about one sub-step in 160).
constexpr int kLookRoundDraw = 205;
// A patrol blocked within this many cells of its destination goes on to the next waypoint.
constexpr int kPatrolNearEnough = 3;

bool IsPetrified(const Unit& unit) {
    return unit.HasEffectKind(kSpellStoneCurse);
}

} // namespace

// Forwards unchanged to RunUnitTask, which does the work of the sub-step.
void CAiController::StepUnit(Unit& unit) {
    RunUnitTask(unit);
}

// Carries one unit through one sub-step in a fixed order: a phase under way runs first, then the
// task picks an action if the phase is kAiPhaseChoose, and last a failed path is answered. A
// strike that ends here can therefore be followed by the next one within the same call.
void CAiController::RunUnitTask(Unit& unit) {
    UnitAiState& ai = ai_units::Record(unit);
    const UnitGroup* group = unit.Group();
    // A unit of a group with no activity stands still, but only once it is free to choose. One in
    // mid-strike, mid-cast or between two cells falls through and finishes that phase first. Safe
    // mode turns this shortcut off. The return comes before the clock is touched, so skipped units
    // leave the timing chain as it was.
    if (!safeMode && group && group->ai && group->ai->activityCount == 0 &&
        ai.phase == kAiPhaseChoose) {
        unit.actionCode = kActionStandStill;
        return;
    }
    // The first unit of a sub-step reads the clock; the others start where the unit before
    // them ended (what the world did between two units' tasks counts to the later one).
    if (m_unitTaskTimed && m_unitTaskSubStep == m_world.subStepCounter) {
        m_turnTimer.startCount = m_unitTaskEnd;
    } else {
        m_turnTimer.Start();
        m_unitTaskSubStep = m_world.subStepCounter;
        m_unitTaskTimed = true;
    }
    // These two action codes must outlive the sub-step that set them. The pick-up, fetch and
    // building tasks in RunTask read the code to see that they asked for the action last time.
    // Resetting it here would make them ask again and again without ending.
    if (unit.actionCode != kActionPickUp && unit.actionCode != kActionUseBuilding)
        unit.actionCode = kActionIdle;
    // The curse takes hold only of a unit that is free to choose, so a strike, cast or step
    // already begun runs to its end. RunPhase then sees the new phase in this same sub-step.
    if (IsPetrified(unit) && ai.phase == kAiPhaseChoose)
        ai.phase = kAiPhasePetrified;
    if (ai.phase != kAiPhaseChoose)
        RunPhase(unit);
    // Tested afresh rather than as an else, because RunPhase may just have returned the phase to
    // kAiPhaseChoose. The unit then gets its next action without losing a sub-step.
    if (ai.phase == kAiPhaseChoose)
        RunTask(unit);
    // Comes after both the phase and the task, so a flag raised by a move in this call is answered
    // at once.
    if (unit.moveState.noPath != 0)
        HandleNoPath(unit);
    m_turnTimer.Stop();
    m_unitTaskEnd = m_turnTimer.stopCount;
    m_stats.lastUnitTask = static_cast<ULONGLONG>(m_turnTimer.elapsedMicroseconds);
    m_stats.totalUnitTask += m_stats.lastUnitTask;
}

// Sets the action again at every sub-step, since RunUnitTask has normally reset it to idle. It
// reads unit.ai without a check, so the unit must already have its AI record.
void CAiController::RunPhase(Unit& unit) {
    UnitAiState& ai = *unit.ai;
    const auto countPhase = [&] {
        ++ai.phaseCount;
        // The count is raised before the test. Starting from 0, it reads 1 and 2 in the first two
        // sub-steps, which never end the phase; at 3 the phase ends if unit.ready is not 0,
        // otherwise it goes on until it is.
        if (ai.phaseCount > kShortestPhase && unit.ready != 0) {
            ai.phase = kAiPhaseChoose;
            unit.actionCode = kActionIdle;
        }
    };
    switch (ai.phase) {
    case kAiPhaseStriking:
        unit.actionCode = kActionAttack;
        countPhase();
        break;
    case kAiPhaseCasting:
        unit.actionCode = ai.castOnUnit != 0 ? kActionCastAtUnit : kActionCastAtCell;
        countPhase();
        break;
    case kAiPhaseFinishingStep:
        // A unit put on a cell centre meanwhile (a teleport) has no step left to finish.
        if (!unit.location.IsCentred()) {
            if (CWorldMap* map = m_map.Get())
                map->StepUnit(unit);
            unit.actionCode = kActionMove;
        }
        // Asked a second time because the step just made may have brought the unit to the centre.
        // The idle action is provisional: RunTask follows in the same sub-step and may replace it.
        if (unit.location.IsCentred()) {
            ai.phase = kAiPhaseChoose;
            unit.actionCode = kActionIdle;
        }
        break;
    case kAiPhasePetrified:
        unit.actionCode = kActionStandStill;
        if (!IsPetrified(unit))
            ai.phase = kAiPhaseChoose;
        break;
    // An unknown phase value falls back to choosing, so the unit cannot stay stuck in it.
    default:
        ai.phase = kAiPhaseChoose;
        unit.actionCode = kActionStandStill;
        break;
    }
}

// Runs only while the phase is kAiPhaseChoose. A task usually spans many sub-steps: each call sets
// an action, starts a phase or drops the task to kTaskNone, which leaves the action RunUnitTask
// set beforehand.
void CAiController::RunTask(Unit& unit) {
    UnitAiState& ai = *unit.ai;
    CWorldMap* map = m_map.Get();
    if (!map)
        return;
    switch (ai.task) {
    case kTaskGoToCell:
        MoveUnitToCell(unit, ai.taskCell, 0);
        break;
    case kTaskStrike:
        StrikeTarget(unit);
        break;
    case kTaskFollow:
        // Following has no arrival: this branch drops the task only when followedUnit no longer
        // yields a unit.
        if (Unit* followed = ai.followedUnit.Get()) {
            map->MoveTowardUnit(unit, *followed, ai.taskRange);
            AfterMoveDecision(unit);
        } else {
            ai.task = kTaskNone;
        }
        break;
    case kTaskHunt:
        if (Token* target = ai.taskTarget.Get()) {
            // A blow needs the target both in range and in front of the unit. Until both hold, the
            // hunt keeps moving towards it.
            if (CWorldMap::IsFacingWithinRange(unit, *target, unit.reach))
                StrikeTarget(unit);
            else
                MoveUnitToUnit(unit, *target);
        } else {
            ai.task = kTaskNone;
        }
        break;
    case kTaskEngage:
        if (ai_units::IsClientCasterWithoutReach(unit)) {
            ai.task = kTaskNone;
        } else if (Token* target = ai.taskTarget.Get()) {
            if (CWorldMap::IsFacingWithinRange(unit, *target, unit.reach)) {
                StrikeTarget(unit);
            } else {
                // Unlike the hunt, engaging never walks after its target; it only turns on the
                // spot. The action becomes kActionMove even when this call did not change the
                // facing.
                TurnUnitToward(unit, CWorldMap::DirectionToUnit(unit, *target));
                unit.actionCode = kActionMove;
            }
        } else {
            ai.task = kTaskNone;
        }
        break;
    case kTaskPickUpHere:
        // Takes two sub-steps. The first asks for kActionPickUp, which Unit::Act performs; the
        // second finds that code still set, takes it as performed and ends the order.
        if (unit.actionCode != kActionPickUp) {
            unit.actionCode = kActionPickUp;
        } else {
            StandAtCell(unit);
            ai.orderDone = 1;
        }
        break;
    case kTaskCastOnUnit:
        RunCastOnUnit(unit);
        break;
    case kTaskCastAtCell:
        if (!ai.castSpell.Get()) {
            ai.task = kTaskNone;
        } else if (CWorldMap::IsFacingCellWithinRange(unit, PackCell(ai.castX, ai.castY),
                                                      ai.taskRange)) {
            StartCastAtCell(unit);
        } else {
            MoveUnitToCell(unit, PackCell(ai.castX, ai.castY), ai.taskRange);
        }
        break;
    case kTaskTurn:
        // The turn may need several calls; the task ends at the first one that finds the facing
        // equal to targetFacing.
        if (unit.moveState.targetFacing != unit.moveState.facing) {
            map->TurnUnitTo(unit, unit.moveState.targetFacing);
            unit.actionCode = kActionMove;
        } else {
            ai.task = kTaskNone;
            unit.actionCode = kActionIdle;
        }
        break;
    case kTaskWatch:
        WatchTurn(unit);
        break;
    case kTaskFetch:
        // The unit must stand centred on the cell, not merely be crossing it. From there the same
        // two-step exchange applies: ask for the pick-up, then find the code still set and drop
        // the task.
        if (unit.location.IsCentred() && unit.location.Packed() == ai.taskCell) {
            if (unit.actionCode == kActionPickUp) {
                unit.actionCode = kActionIdle;
                ai.task = kTaskNone;
            } else {
                unit.actionCode = kActionPickUp;
            }
        } else {
            MoveUnitToCell(unit, ai.taskCell, 0);
        }
        break;
    case kTaskEnterBuilding:
        if (CWorldMap::IsFacingCellWithinRange(unit, ai.taskCell, ai.taskRange)) {
            // The first sub-step in range asks for the building action, and the next one winds the
            // order up.
            if (unit.actionCode != kActionUseBuilding) {
                unit.actionCode = kActionUseBuilding;
            } else {
                StopUnit(unit);
                StopUnit(unit);
                ai.orderDone = 0;
                StandUnit(unit);
                // Written last, so the order counts as done whatever the calls above left in the
                // flag.
                ai.orderDone = 1;
            }
        } else {
            MoveUnitToCell(unit, ai.taskCell, ai.taskRange);
        }
        break;
    default:
        break;
    }
}

void CAiController::RunCastOnUnit(Unit& unit) {
    UnitAiState& ai = *unit.ai;
    // Target and spell are taken into locals up front, because both are still needed after
    // EndOrder has stopped the unit.
    Unit* target = ai.castTarget.Get();
    Spell* spell = ai.castSpell.Get();
    if (!target || !spell) {
        ai.task = kTaskNone;
        return;
    }
    // A unit casting on itself skips the range and facing test, which only makes sense for another
    // unit.
    if (target != &unit && !CWorldMap::IsFacingWithinRange(unit, *target, ai.taskRange)) {
        MoveUnitToUnit(unit, *target);
        return;
    }
    // An ordered cast ends its order as it starts; the unit casts on while it stands.
    if (ai.chosenCast == 0)
        EndOrder(unit);
    // The phase and action are set after EndOrder, so nothing done while stopping can overwrite
    // the cast that is starting.
    ai.phase = kAiPhaseCasting;
    ai.phaseCount = 0;
    unit.actionCode = kActionCastAtUnit;
    unit.target = target;
    unit.spellInUse = spell;
    // Tells RunPhase to repeat kActionCastAtUnit, not kActionCastAtCell, for the rest of the
    // phase.
    ai.castOnUnit = 1;
}

void CAiController::HandleNoPath(Unit& unit) {
    UnitAiState& ai = *unit.ai;
    // Cleared before anything else, so one failed path is answered once.
    unit.moveState.noPath = 0;
    switch (unit.orderCode) {
    case kAiMove:
        StandAtCell(unit);
        break;
    case kAiPatrol:
        ai.legUnderWay = 1;
        ai.task = kTaskNone;
        // A patrol blocked 2 cells short of its destination moves on to the next waypoint; one
        // blocked 7 cells short keeps the destination. Either way the task was dropped above.
        if (PackedDistance(unit.location.Packed(), ai.patrolDestination) <= kPatrolNearEnough)
            ai.patrolDestination = ai_units::NextWaypoint(ai.waypoints, ai.patrolDestination);
        break;
    // Under any other order the blocked unit gives up its task and looks for an enemy within reach
    // instead.
    default:
        ai.task = kTaskNone;
        RetargetAfterBlock(unit);
        break;
    }
}

// Must follow the map's move call, since it judges by where that left the unit. Off centre, the
// unit enters kAiPhaseFinishingStep, and RunPhase carries it on to a cell centre before any task
// is consulted again.
void CAiController::AfterMoveDecision(Unit& unit) {
    UnitAiState& ai = *unit.ai;
    if (!unit.location.IsCentred()) {
        ai.phase = kAiPhaseFinishingStep;
        ai.phaseCount = 0;
    }
    unit.actionCode = kActionMove;
}

void CAiController::MoveUnitToCell(Unit& unit, WORD cell, BYTE stopRange) {
    CWorldMap* map = m_map.Get();
    if (!map)
        return;
    UnitMoveState& m = unit.moveState;
    // Only a cell other than lastGoal sets dynamicPlans back to 255; asking for the same goal
    // again leaves the value as it stands. lastGoal is not written here.
    if (cell != m.lastGoal)
        m.dynamicPlans = 255;
    map->MoveTowardCell(unit, cell, stopRange);
    AfterMoveDecision(unit);
}

// The distance to stop at comes from the record's taskRange, so it must be set before this is
// called.
void CAiController::MoveUnitToUnit(Unit& unit, Token& target) {
    CWorldMap* map = m_map.Get();
    if (!map)
        return;
    map->MoveTowardUnit(unit, target, ai_units::Record(unit).taskRange);
    AfterMoveDecision(unit);
}

// Takes its victim from ai.taskTarget rather than a parameter, so the target must be stored there
// first, as RetargetAfterBlock does. The zeroed count gives RunPhase a full-length strike.
void CAiController::StrikeTarget(Unit& unit) {
    UnitAiState& ai = ai_units::Record(unit);
    ai.phase = kAiPhaseStriking;
    ai.phaseCount = 0;
    unit.actionCode = kActionAttack;
    unit.target = ai.taskTarget.Get();
}

void CAiController::StartCastAtCell(Unit& unit) {
    UnitAiState& ai = ai_units::Record(unit);
    if (ai.chosenCast == 0)
        EndOrder(unit);
    ai.phase = kAiPhaseCasting;
    ai.phaseCount = 0;
    unit.actionCode = kActionCastAtCell;
    unit.targetX = ai.castX;
    unit.targetY = ai.castY;
    unit.spellInUse = ai.castSpell.Get();
    // Makes RunPhase repeat the cast at the cell; a value left from an earlier cast at a unit
    // would send it the other way.
    ai.castOnUnit = 0;
}

void CAiController::TurnUnitToward(Unit& unit, BYTE direction) {
    CWorldMap* map = m_map.Get();
    if (!map)
        return;
    const BYTE before = unit.moveState.facing;
    map->TurnUnitTo(unit, direction);
    // The action changes only if the unit really turned; otherwise the one already set stands.
    if (unit.moveState.facing != before)
        unit.actionCode = kActionMove;
}

void CAiController::WatchTurn(Unit& unit) {
    CWorldMap* map = m_map.Get();
    if (!map)
        return;
    UnitAiState& ai = ai_units::Record(unit);
    UnitMoveState& m = unit.moveState;
    // A turn already begun is finished before a new one is considered.
    if (m.targetFacing != m.facing) {
        map->TurnUnitTo(unit, m.targetFacing);
        unit.actionCode = kActionMove;
        return;
    }
    CWorldRandom& rng = m_world.Rng();
    // An alerted unit looks round at once and, because the test stops there, takes no draw from
    // the world's random sequence. Reordering the two conditions would change every later draw.
    if (ai.alerted == 0 && rng.Draw() >= kLookRoundDraw) {
        unit.actionCode = kActionIdle;
        return;
    }
    // Facings run round a circle of 256 and the cast wraps them: from 200 with a draw of 100 the
    // sum is 333, which becomes 77. Adding 33 keeps the new facing clearly different from the old
    // one.
    const BYTE facing = static_cast<BYTE>(m.facing + 33 + rng.Below(190));
    // Cleared on use, so one alert gives one look round.
    ai.alerted = 0;
    map->TurnUnitTo(unit, facing);
    unit.actionCode = kActionMove;
}

void CAiController::EndOrder(Unit& unit) {
    UnitAiState& ai = ai_units::Record(unit);
    for (int i = 0; i < 3; ++i) {
        StopUnit(unit);
        ai.orderDone = 0;
    }
    // Written after the stops, so these values stand whatever StopUnit left behind. The cell the
    // unit is on now becomes its home.
    unit.orderCode = kAiStand;
    ai.homeCell = unit.location.Packed();
    ai.task = kTaskNone;
    ai.orderDone = 1;
}

void CAiController::RetargetAfterBlock(Unit& unit) {
    UnitAiState& ai = ai_units::Record(unit);
    CWorldMap* map = m_map.Get();
    CandidateList& live = m_liveCandidates;
    // The candidate list is a shared member, so leftovers must go. Without a map it stays empty
    // and the no-target branch below applies.
    live.clear();
    if (map) {
        // The live units within reach, in the live units' order; of them, each other unit no
        // farther than every one kept before it.
        const WORD own = unit.location.Packed();
        map->CollectLiveUnitsNear(own, unit.reach, live);
        // Filters the list in place; kept never passes the read position. With a reach of 6 and
        // distances 5, 3, 4, 3, 2 it keeps 5, 3, 3, 2: the 4 is dropped because a 3 came before
        // it, while the earlier 5 stays.
        int best = 255;
        size_t kept = 0;
        for (Unit* r : live) {
            const int d = PackedDistance(own, r->location.Packed());
            if (r != &unit && d <= unit.reach && d <= best) {
                live[kept++] = r;
                best = d;
            }
        }
        live.resize(kept);
    }
    FilterTargets(unit, live, kKeepHostile);
    ai_units::SplitFallen(live, m_deadCandidates);

    Unit* chosen = nullptr;
    int least = 0;
    for (Unit* r : live) {
        const int a = ai_units::TurnAngle(unit, *r);
        // Picks the target needing the smallest turn, and a tie goes to the later entry: angles
        // 40, 10, 10 give the third. Testing chosen first lets the first unit in although least
        // starts at 0.
        if (!chosen || a <= least) {
            chosen = r;
            least = a;
        }
    }
    if (!chosen) {
        if (ai_units::IsComputerUnit(unit)) {
            ai.task = kTaskWatch;
            WatchTurn(unit);
        } else {
            ai.task = kTaskNone;
        }
        return;
    }
    // Stored before StrikeTarget, which reads it from the record.
    ai.taskTarget = chosen;
    ai.task = kTaskEngage;
    if (ai_units::IsClientCasterWithoutReach(unit)) {
        ai.task = kTaskNone;
        return;
    }
    // Repeats the choice of the engage task, because RunTask has already run in this sub-step;
    // without it the unit would act only in the next one.
    if (CWorldMap::IsFacingWithinRange(unit, *chosen, unit.reach)) {
        StrikeTarget(unit);
    } else {
        TurnUnitToward(unit, CWorldMap::DirectionToUnit(unit, *chosen));
        unit.actionCode = kActionMove;
    }
}

BYTE CAiController::BlockedCellAnswer(Unit& unit, WORD packedCell) {
    return ShouldWaitForCell(unit, packedCell);
}

// Answers 0 for not waiting, and 1 or 2 for waiting. Units larger than one cell, units that are
// not client units and a cell the unit has itself reserved always get 0.
BYTE CAiController::ShouldWaitForCell(Unit& unit, WORD cell) {
    CWorldMap* map = m_map.Get();
    if (!map || unit.GetSize() != 1 || !ai_units::IsClientUnit(unit) ||
        cell == unit.moveState.reservedNext)
        return 0;
    const UnitAiState& ai = ai_units::Record(unit);
    Unit* there = unit.GetMoveKind() == 3 ? map->UpperUnitAt(cell) : map->UnitAt(cell);
    if (!there) {
        // Wait for a unit that is just stepping out of the cell.
        TokenListIter it;
        for (Unit* r = it.First(map->UnitsInSquare(cell, 1)); r; r = it.Next()) {
            if (r->moveState.stepStartCell == cell && !r->location.IsCentred())
                return 2;
        }
        return 0;
    }
    if (there->hitPoints < 1)
        return 0;
    if (there->location.IsCentred()) {
        // A standing occupant is worth waiting for only if its task is to go to a cell or follow a
        // unit. One without an AI record counts as having no task. No wait is advised when the
        // blocked cell is the asking unit's own taskCell.
        const BYTE task = there->ai ? there->ai->task : static_cast<BYTE>(kTaskNone);
        if (task == kTaskGoToCell || task == kTaskFollow)
            return cell == ai.taskCell ? 0 : 2;
        return 0;
    }
    // The occupant is between two cells here, so the answer is to wait, unless this is already the
    // asking unit's nextCell.
    return cell == unit.moveState.nextCell ? 0 : 1;
}

void CAiController::NotifyAttacked(Unit& attacker, Unit& victim) {
    UnitAiState& ai = ai_units::Record(victim);
    // Makes the victim's next free WatchTurn look round without waiting for a lucky draw.
    ai.alerted = 1;
    ai.attackerCell = attacker.location.Packed();
    ai.attackerAge = 0;
    MakeHostile(attacker, victim);
}

// Sets up no pursuit, whatever the name suggests; it has the same effect as NotifyAttacked.
void CAiController::FollowUnit(Unit& attacker, Unit& victim) {
    NotifyAttacked(attacker, victim);
}

void CAiController::MakeHostile(Unit& attacker, Unit& victim) {
    Player* a = attacker.Owner();
    Player* b = victim.Owner();
    if (!a || !b)
        return;
    for (Player* side : {a, b}) {
        Player* other = side == a ? b : a;
        // The relation is changed first, for computer players too; the notice goes only to a side
        // that is not a computer and whose call returned true. Swapping the operands would leave
        // computer players' relations unchanged.
        if (m_relations.MakeHostile(side->id, other->id) && !side->IsComputer())
            m_world.Notifier().SendDiplomacy(*side);
    }
}
