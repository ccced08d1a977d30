// The parts of the AI that choose and carry out units' tasks by themselves, which are not
// built yet: the task executor, the unit and group behaviours, target choice, the invisible
// casters, the scripts and the AI's section of a saved game. Until they are, each of these
// leaves the units and the world as they are: units do what their orders and the world's
// own rules make them do, and nothing more.
#include "ai/aicontroller.h"
#include "world/objects/unit.h"

void CAiController::StepUnit(Unit& unit) {
    RunUnitTask(unit);
}

void CAiController::RunUnitTask(Unit& /*unit*/) {}

void CAiController::SetUpHumanoid(Unit& /*unit*/) {}

void CAiController::FollowUnit(Unit& attacker, Unit& victim) {
    if (victim.ai) {
        victim.ai->alerted = 1;
        victim.ai->attackerCell = attacker.location.Packed();
        victim.ai->attackerAge = 0;
    }
    MakeHostile(attacker, victim);
}

void CAiController::MakeHostile(Unit& /*attacker*/, Unit& /*victim*/) {}

BYTE CAiController::BlockedCellAnswer(Unit& /*unit*/, WORD /*packedCell*/) {
    return 0;
}

void CAiController::PrismaticTargets(Unit* /*caster*/, Unit& /*firstTarget*/, TokenMap& /*list*/,
                                     int /*n*/) {}

void CAiController::ExecuteInstant(int /*n*/) {}

void CAiController::UnitTurn(Unit& /*unit*/) {}

void CAiController::GroupBehaviour(UnitGroup& /*group*/, BYTE /*mode*/) {}

void CAiController::CollectGroupThreats(UnitGroup& /*group*/) {}

void CAiController::Attack(Unit& /*unit*/, Token* /*target*/) {}

void CAiController::ComputerCasterChoice(Unit& /*unit*/) {}

void CAiController::HealNearby(Unit& /*unit*/) {}

void CAiController::IdleBehaviour(Unit& /*unit*/) {}

bool CAiController::ShouldFlee(Unit& /*unit*/) {
    return false;
}

void CAiController::Flee(Unit& /*unit*/) {}

bool CAiController::ShouldRetreat(Unit& /*unit*/) {
    return false;
}

void CAiController::Retreat(Unit& /*unit*/) {}

void CAiController::RunVirtualCasters() {}

void CAiController::RunScriptPasses() {}

void CAiController::SerializeState(CWorldArchive& /*ar*/) {}

void CAiController::RelinkState(CWorldArchive& /*ar*/) {}
