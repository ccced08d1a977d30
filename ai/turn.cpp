// The AI turn, once per round: the map's activity counts, the scripts, every group's
// decisions and the invisible casters, each phase timed.
#include <memory>

#include "ai/aicontroller.h"
#include "ai/aiunits.h"
#include "ai/debugswitches.h"
#include "world/lists/playerlist.h"
#include "world/lists/unitgroup.h"
#include "world/map/worldmap.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/services/notifier.h"
#include "world/world.h"

namespace {

// The timer's microseconds into the last figure and the total.
void Record(const CPhaseTimer& timer, ULONGLONG& last, ULONGLONG& total) {
    // Reads the elapsed time, so the timer must have been stopped first.
    last = static_cast<ULONGLONG>(timer.elapsedMicroseconds);
    total += last;
}

// Stops the owner blocks when the group pass ends, however it ends.
struct OwnerBlocksKept {
    explicit OwnerBlocksKept(CAiController& controller) : ai(controller) {}
    OwnerBlocksKept(const OwnerBlocksKept&) = delete;
    OwnerBlocksKept& operator=(const OwnerBlocksKept&) = delete;
    // Runs on every way out of the block, including an exception. Copying is disabled, so the
    // switch-off happens once per guard.
    ~OwnerBlocksKept() { ai.KeepOwnerBlocks(false); }
    CAiController& ai;
};

} // namespace

// The turn timer spans the map, script and group phases, each of which also keeps its own timer.
// The trace text is sent after the timer stops, so sending it is not counted in the turn.
void CAiController::Turn(PlayerList& players) {
    m_turnTimer.Start();
    if (!safeMode)
        RefreshMap();
    RunScripts();
    RunGroups(players);
    m_turnTimer.Stop();
    Record(m_turnTimer, m_stats.lastTurn, m_stats.totalTurn);
    if (m_debug && m_debug->TurnTracing())
        m_world.Notifier().SendText(TurnStatisticsLine(), nullptr);
}

std::string CAiController::TurnStatisticsLine() const {
    // Whole-number division, so 1000 over 3 turns gives 333; before the first counted turn the
    // average is 0.
    const ULONGLONG average = m_turnCount != 0 ? m_stats.totalTurn / m_turnCount : 0;
    return "Stats: last turn - " + std::to_string(m_stats.lastTurn) +
           ", average: " + std::to_string(average) + ".\n";
}

void CAiController::RefreshMap() {
    m_mapTimer.Start();
    if (CWorldMap* map = m_map.Get())
        map->Refresh();
    m_mapTimer.Stop();
    Record(m_mapTimer, m_stats.lastMapRefresh, m_stats.totalMapRefresh);
}

void CAiController::RunScripts() {
    m_scriptTimer.Start();
    // Raised before the checks and triggers run, so both see the new turn's number.
    ++m_variables[kScriptTurnVariable];
    RunChecks();
    RunTriggers();
    m_scriptTimer.Stop();
    Record(m_scriptTimer, m_stats.lastScript, m_stats.totalScript);
}

void CAiController::RunGroups(PlayerList& players) {
    m_unitTimer.Start();
    {
        KeepOwnerBlocks(true);
        // Declared inside the inner block so that the owner blocks are released before empty
        // groups are deleted and the casters run.
        const OwnerBlocksKept kept(*this);
        PlayerListIter playerIt;
        for (Player* p = playerIt.First(players); p; p = playerIt.Next()) {
            GroupListIter groupIt;
            for (UnitGroup* g = groupIt.First(p->groups); g; g = groupIt.Next()) {
                // Groups without activity are passed over, except in safe mode, where every group
                // takes its turn.
                if (safeMode || ai_units::Record(*g).activityCount != 0)
                    GroupTurn(*g);
            }
        }
    }
    // Deletion waits until the group pass is over, so no group list changes while an iterator is
    // walking it.
    DeleteEmptyGroups(players);
    RunVirtualCasters();
    m_unitTimer.Stop();
    Record(m_unitTimer, m_stats.lastUnits, m_stats.totalUnits);
    // Counted before Turn builds its statistics line, so the average there includes this turn.
    ++m_turnCount;
}

void CAiController::DeleteEmptyGroups(PlayerList& players) {
    PlayerListIter it;
    for (Player* p = it.First(players); p; p = it.Next())
        p->groups.DeleteIf([](const UnitGroup& g) { return g.IsEmpty(); });
}

// First gives the units their behaviour by group mode, then lets flight or retreat override it
// unit by unit.
void CAiController::GroupTurn(UnitGroup& group) {
    GroupAiState& g = ai_units::Record(group);
    if (group.IsEmpty())
        g.groupMode = kGroupEmpty;
    UnitGroupIter it;
    switch (g.groupMode) {
    case kGroupEachAlone:
        for (Unit* u = it.First(group.Units()); u; u = it.Next())
            UnitTurn(*u);
        break;
    case kGroupKeepTogether:
    case kGroupAdvance:
    case kGroupMarch:
    case kGroupMarchAndEngage:
    case kGroupWander:
        GroupBehaviour(group, g.groupMode);
        break;
    case kGroupHoldAndFight:
        // Must come before the loop, which reads each unit's groupTarget.
        CollectGroupThreats(group);
        for (Unit* u = it.First(group.Units()); u; u = it.Next()) {
            if (Unit* target = u->ai ? u->ai->groupTarget.Get() : nullptr) {
                Attack(*u, target);
            } else if (ai_units::IsComputerUnit(*u)) {
                if (u->ai)
                    u->ai->task = kTaskWatch;
                // Comes after the watch task is set, so a caster's own choice can replace it.
                if (u->IsManaCaster())
                    ComputerCasterChoice(*u);
            } else {
                HealNearby(*u);
            }
        }
        break;
    case kGroupEmpty:
        for (Unit* u = it.First(group.Units()); u; u = it.Next())
            IdleBehaviour(*u);
        break;
    default:
        break;
    }
    for (Unit* u = it.First(group.Units()); u; u = it.Next()) {
        // Runs last so that it has the final word over the mode's decisions. Fleeing is asked
        // first, and a unit that flees is not asked about retreating.
        if (ShouldFlee(*u))
            Flee(*u);
        else if (ShouldRetreat(*u))
            Retreat(*u);
    }
}
