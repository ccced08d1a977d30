// The parts of the AI that are not built yet: the group behaviours, the invisible casters, the
// spell choice of computer casters and a humanoid's retreat class. Until they are, each of
// these leaves the units and the world as they are; the spell choice picks what a test set with
// SetSpellChoice, else nothing.
#include "ai/aicontroller.h"
#include "world/objects/unit.h"

void CAiController::SetUpHumanoid(Unit& /*unit*/) {}

void CAiController::PrismaticTargets(Unit* /*caster*/, Unit& /*firstTarget*/, TokenMap& /*list*/,
                                     int /*n*/) {}

void CAiController::GroupBehaviour(UnitGroup& /*group*/, BYTE /*mode*/) {}

void CAiController::CollectGroupThreats(UnitGroup& /*group*/) {}

int CAiController::ChooseCombatSpell(Unit& caster, Unit& target) {
    return m_spellChoice.combat ? m_spellChoice.combat(caster, target) : 0;
}

int CAiController::ChooseSupportSpell(Unit& caster, CandidateList& candidates) {
    return m_spellChoice.support ? m_spellChoice.support(caster, candidates) : 0;
}

void CAiController::RunVirtualCasters() {}

