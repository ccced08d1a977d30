// The players' AI settings: how early hurt units retreat and flee, and whether group moves keep
// their formation; and the retreat class a humanoid gets when it is made.
#include <array>
#include <cstdint>
#include <memory>

#include "ai/aicontroller.h"
#include "ai/aiunits.h"
#include "world/world.h"

namespace {

constexpr int kRetreatClasses = 3;
// The move kind of flying units.
constexpr int kMoveKindFlyer = 3;

// Sets the threshold of every unit of the player (any human player's without one) to the
// percentage of its class of its maximum hit points.
template <class Field>
void SetThresholds(World& world, const std::array<int, kRetreatClasses>& percent, Player* player,
                   Field field) {
    TokenListIter it;
    for (Unit* u = it.First(world.LiveUnits()); u; u = it.Next()) {
        const Player* owner = u->Owner();
        if (player ? owner != player : (!owner || owner->IsComputer()))
            continue;
        UnitAiState& ai = ai_units::Record(*u);
        if (ai.retreatClass >= kRetreatClasses) {
            ai.retreatClass = 0;
            continue;
        }
        const std::int64_t share = std::int64_t{u->maxHitPoints} * percent[ai.retreatClass] / 100;
        ai.*field = static_cast<int>(share);
    }
}

} // namespace

void CAiController::SetWimpyThresholds(int a0, int a1, int a2, Player* player) {
    SetThresholds(m_world, {a0, a1, a2}, player, &UnitAiState::retreatThreshold);
}

void CAiController::SetSecondThresholds(int a0, int a1, int a2, Player* player) {
    SetThresholds(m_world, {a0, a1, a2}, player, &UnitAiState::fleeThreshold);
}

void CAiController::SetFormation(Player& player, BYTE mode) {
    if (!player.ai)
        player.ai = std::make_unique<PlayerAiState>();
    player.ai->formationMode = mode;
}

void CAiController::SetRetreatClass(Unit& unit) {
    if (!unit.IsHumanoid())
        return;
    UnitAiState& ai = ai_units::Record(unit);
    if (unit.spellbook) {
        ai.retreatClass = 2;
        ai.retreatThreshold = unit.maxHitPoints;
        ai.fleeThreshold = unit.maxHitPoints / 4;
    } else if (unit.reach > 1 && unit.GetMoveKind() != kMoveKindFlyer) {
        ai.retreatClass = 1;
        ai.retreatThreshold = unit.maxHitPoints / 2;
        ai.fleeThreshold = 0;
    } else {
        ai.retreatClass = 0;
        ai.retreatThreshold = 0;
        ai.fleeThreshold = 0;
    }
}

void CAiController::SetUpHumanoid(Unit& unit) {
    SetRetreatClass(unit);
}
