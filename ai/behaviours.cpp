// Unit behaviours: once per round each unit of a group that leaves its units to themselves
// turns its AI state into a task (hold, guard, escort, patrol, move, pick up, attack, cast,
// enter, retreat); then badly hurt units may flee.
#include <algorithm>

#include "ai/aicontroller.h"
#include "ai/aiunits.h"
#include "world/map/worldmap.h"
#include "world/objects/building.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"

namespace {

// Retreating units look this far round them for enemies.
constexpr int kRetreatRange = 2;
// An escape leads this many cells away from the enemies.
constexpr int kEscapeDistance = 3;

// Gone or dead: a deleted unit reads as dead.
bool IsGone(const Unit* unit) {
    return !unit || unit->actionCode == kActionDead;
}

// An attack order's target is done with: a dead unit, a building beaten down from its
// hit points, or an object that is gone.
bool IsDoneWith(const Token* target) {
    if (!target)
        return true;
    if (target->IsUnit())
        return IsGone(static_cast<const Unit*>(target));
    if (target->IsBuilding()) {
        const auto* building = static_cast<const Building*>(target);
        // A building whose maximum is 0 does not count as beaten down, even at 0 hit points, so an
        // attack order on it is not ended here.
        return building->maxHitPoints > 0 && building->hitPoints <= 0;
    }
    return false;
}

void GoTo(UnitAiState& ai, WORD cell) {
    ai.task = kTaskGoToCell;
    ai.taskCell = cell;
}

} // namespace

void CAiController::StandDone(Unit& unit) {
    StandAtCell(unit);
    ai_units::Record(unit).orderDone = 1;
}

// Works in two passes over the order code: the first ends an order whose target, charge or
// destination is done with, the second turns the order then in force into a task.
void CAiController::UnitTurn(Unit& unit) {
    UnitAiState& ai = ai_units::Record(unit);
    switch (unit.orderCode) {
    case kAiAttack:
        if (IsDoneWith(ai.taskTarget.Get()))
            StandDone(unit);
        break;
    case kAiGuard:
    case kAiEscort:
        if (IsGone(ai.protectedUnit.Get()))
            StandDone(unit);
        break;
    case kAiMove:
        // Both tests are needed: the move must be flagged as arrived, and the unit must stand on
        // the very cell that move was heading for.
        if (unit.moveState.arrived != 0 && unit.location.Packed() == unit.moveState.destination)
            StandDone(unit);
        break;
    default:
        break;
    }

    // The code is read afresh because StandDone may have run just above. The guard and escort
    // cases follow the protected unit's pointer without a null test, so a unit whose charge is
    // gone must have left those orders by now.
    switch (unit.orderCode) {
    case kAiNone:
        unit.actionCode = kActionIdle;
        break;
    case kAiMove:
        ai.task = kTaskGoToCell;
        break;
    case kAiPickUp:
        // Decided anew each round: the unit walks until its own cell equals the task cell, and
        // only then does the task become the pick-up.
        if (unit.location.Packed() == ai.taskCell)
            ai.task = kTaskPickUpHere;
        else
            ai.task = kTaskGoToCell;
        break;
    case kAiAttack:
        Attack(unit, ai.taskTarget.Get());
        break;
    case kAiGuard:
        GuardBehaviour(unit, *ai.protectedUnit.Get());
        break;
    case kAiPatrol:
        PatrolBehaviour(unit);
        break;
    case kAiHold:
        HoldBehaviour(unit);
        break;
    case kAiStand:
        IdleBehaviour(unit);
        break;
    case kAiCastOnUnit:
        // An ordered cast whose spell or target has gone ends where the unit stands.
        if (Spell* spell = ai.castSpell.Get(); spell && ai.castTarget.Get())
            CastOnUnit(unit, ai.castTarget.Get(), *spell);
        else
            StandAtCell(unit);
        break;
    case kAiCastAtCell:
        if (Spell* spell = ai.castSpell.Get())
            SetCastAtCell(unit, ai.castX, ai.castY, *spell);
        else
            StandAtCell(unit);
        break;
    case kAiEnterBuilding:
        if (ai.building.Get())
            ai.task = kTaskEnterBuilding;
        else
            StandAtCell(unit);
        break;
    case kAiEscort:
        EscortBehaviour(unit, *ai.protectedUnit.Get());
        break;
    case kAiRetreat:
        Flee(unit);
        break;
    default:
        unit.actionCode = kActionIdle;
        IdleBehaviour(unit);
        break;
    }
}

// Keeps a unit about its home cell. A threat near home comes first; without one the unit walks
// back, and only on the home cell itself does it idle.
void CAiController::HoldBehaviour(Unit& unit) {
    UnitAiState& ai = ai_units::Record(unit);
    const WORD own = unit.location.Packed();
    // Cell 0 stands for "no home yet", so the first call adopts the cell the unit is on.
    if (ai.homeCell == 0)
        ai.homeCell = own;
    if (PackedDistance(own, ai.homeCell) >= LeashDistance(unit))
        GoTo(ai, ai.homeCell);
    // The search is centred on the home cell, not on the unit, so a unit drawn away still judges
    // enemies by their distance from home.
    if (Unit* threat =
            FirstUnitAround(unit, ai.homeCell, ai_units::ScanRange(unit), kKeepHostile)) {
        Attack(unit, threat);
        return;
    }
    if (own != ai.homeCell)
        GoTo(ai, ai.homeCell);
    else
        IdleBehaviour(unit);
}

// Catching up with the protected unit comes first, then healing or defending it, and last stepping
// aside if neither gave the guard a fight or a cast.
void CAiController::GuardBehaviour(Unit& unit, Unit& protectedUnit) {
    UnitAiState& ai = ai_units::Record(unit);
    if (FollowProtected(unit, protectedUnit))
        return;
    if (unit.spellbook)
        GuardWithSpells(unit, protectedUnit);
    else
        DefendUnit(unit, protectedUnit);
    // The task is whatever the calls above left in the record. Without this return, MakeRoom could
    // overwrite a fresh attack or cast with a walk.
    if (ai.task == kTaskHunt || ai.task == kTaskEngage || ai.task == kTaskCastOnUnit ||
        ai.task == kTaskCastAtCell)
        return;
    MakeRoom(unit, protectedUnit);
}

void CAiController::GuardWithSpells(Unit& unit, Unit& protectedUnit) {
    const bool hurt = protectedUnit.hitPoints < protectedUnit.maxHitPoints;
    const bool badlyHurt = protectedUnit.hitPoints < (protectedUnit.maxHitPoints >> 1);
    // With no reserve set, any wound calls for healing. Otherwise the unit must be below half, and
    // the reserve below maxMana + 3: with maxMana 30 a reserve of 32 passes and 33 does not. Half
    // rounds down, so of 41 hit points 19 is badly hurt and 20 is not.
    const bool wanted = unit.manaReserve == 0
                            ? hurt
                            : unit.manaReserve < unit.maxMana + 3 && badlyHurt;
    Spell* heal = unit.spellbook ? unit.spellbook->At(kSpellHeal) : nullptr;
    if (wanted && heal && heal->manaCost <= unit.mana) {
        ai_units::Record(unit).chosenCast = 1;
        CastOnUnit(unit, &protectedUnit, *heal);
        return;
    }
    DefendUnit(unit, protectedUnit);
}

// Differs from guarding in that it neither heals nor calls DefendUnit: within range the unit idles
// at two cells or more and makes room when closer.
void CAiController::EscortBehaviour(Unit& unit, Unit& protectedUnit) {
    if (FollowProtected(unit, protectedUnit))
        return;
    if (PackedDistance(unit.location.Packed(), protectedUnit.location.Packed()) >= 2)
        IdleBehaviour(unit);
    else
        MakeRoom(unit, protectedUnit);
}

// Returns true when it has set the follow task, and the caller must then leave the task alone.
// With a guard range of 3, distance 3 returns false and distance 4 follows.
bool CAiController::FollowProtected(Unit& unit, Unit& protectedUnit) {
    UnitAiState& ai = ai_units::Record(unit);
    const int range = ai.guardRange;
    if (PackedDistance(unit.location.Packed(), protectedUnit.location.Packed()) <= range)
        return false;
    ai.task = kTaskFollow;
    ai.followedUnit = &protectedUnit;
    // A guard range of 0 makes the unit follow at any distance above 0, but the follow task then
    // gets the leash distance as its range.
    ai.taskRange = range != 0 ? static_cast<BYTE>(range) : LeashDistance(unit);
    return true;
}

// Needs the unit's AI record to exist already, since the guard range is read straight through
// unit.ai; the guard and escort paths make it beforehand.
void CAiController::MakeRoom(Unit& unit, Unit& protectedUnit) {
    CWorldMap* map = m_map.Get();
    const WORD at = protectedUnit.location.Packed();
    if (!map || PackedDistance(unit.location.Packed(), at) >= 2)
        return;
    // The guard steps its guard range away from the protected unit's cell, along the line
    // through itself.
    const DWORD x = (at & 0xFFu) * 256;
    const DWORD y = (at >> 8) * 256u;
    // A cell is 256 fine steps wide and y goes in the high word: cell 5, 7 gives 1280 and 1792,
    // packed as 0x07000500.
    const DWORD point = x | y << 16;
    GoTo(ai_units::Record(unit), map->CellAwayFrom(unit, point, unit.ai->guardRange));
}

void CAiController::PatrolBehaviour(Unit& unit) {
    UnitAiState& ai = ai_units::Record(unit);
    // Cleared so that, after HoldBehaviour, the task shows whether this round found something
    // better to do than walking the leg.
    ai.task = kTaskNone;
    // After a round spent walking, home moves to where the unit now is; otherwise HoldBehaviour
    // would pull it back to where the leg began. While a fight goes on the flag stays 0 and home
    // stays put, so the unit returns there before patrolling on.
    if (ai.legUnderWay != 0) {
        ai.homeCell = unit.location.Packed();
        ai.legUnderWay = 0;
    }
    HoldBehaviour(unit);
    if (ai.task != kTaskNone && ai.task != kTaskWatch)
        return;
    ai.legUnderWay = 1;
    // The next waypoint is taken only once the unit stands on the current one, so an interrupted
    // leg resumes towards the same cell.
    if (unit.location.Packed() == ai.patrolDestination)
        ai.patrolDestination = ai_units::NextWaypoint(ai.waypoints, ai.patrolDestination);
    GoTo(ai, ai.patrolDestination);
}

bool CAiController::ShouldFlee(Unit& unit) {
    const UnitAiState& ai = ai_units::Record(unit);
    // The hit point test comes first and spares the search round the unit while it is healthy
    // enough.
    return unit.hitPoints <= ai.fleeThreshold &&
           FirstUnitAround(unit, unit.location.Packed(), ai_units::ScanRange(unit), kKeepHostile);
}

bool CAiController::ShouldRetreat(Unit& unit) {
    const UnitAiState& ai = ai_units::Record(unit);
    return unit.hitPoints <= ai.retreatThreshold &&
           FirstUnitAround(unit, unit.location.Packed(), kRetreatRange, kKeepHostile);
}

void CAiController::Flee(Unit& unit) {
    const CandidateList threats =
        UnitsAround(unit, unit.location.Packed(), ai_units::ScanRange(unit), kKeepHostile);
    // An empty list passes this test too, so a unit with nobody standing against it idles rather
    // than runs.
    if (std::none_of(threats.begin(), threats.end(), [](Unit* r) { return r->hitPoints > 0; })) {
        IdleBehaviour(unit);
        return;
    }
    EscapeFrom(unit, threats);
}

void CAiController::Retreat(Unit& unit) {
    const CandidateList threats =
        UnitsAround(unit, unit.location.Packed(), kRetreatRange, kKeepHostile);
    if (threats.empty()) {
        IdleBehaviour(unit);
        return;
    }
    EscapeFrom(unit, threats);
}

void CAiController::EscapeFrom(Unit& unit, const CandidateList& threats) {
    CWorldMap* map = m_map.Get();
    // The empty test also protects the divisions by the number of threats below.
    if (!map || threats.empty())
        return;
    DWORD sumX = 0;
    DWORD sumY = 0;
    for (const Unit* r : threats) {
        sumX += r->location.FineX();
        sumY += r->location.FineY();
    }
    const auto n = static_cast<DWORD>(threats.size());
    // The unit runs from the mean position of the threats: enemies at fine x 1024 and 1536 give
    // 1280. Each counts equally, however near it is.
    const DWORD point = (sumX / n) | (sumY / n) << 16;
    // The map keeps the cell inside the playable rectangle.
    GoTo(ai_units::Record(unit), map->CellAwayFrom(unit, point, kEscapeDistance));
}
