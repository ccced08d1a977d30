// The scripts' check pass and trigger pass, and the rule set's small rules.
#include <algorithm>
#include <string>

#include "ai/aicontroller.h"
#include "ai/aiunits.h"
#include "ai/debugswitches.h"
#include "world/lists/buildinglist.h"
#include "world/lists/itemlist.h"
#include "world/lists/unitgroup.h"
#include "world/map/worldmap.h"
#include "world/objects/building.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/services/notifier.h"
#include "world/world.h"

using ai_units::ForEachUnit;

namespace {

// Stands for a distance that can't be measured, so a script's test for nearer than some smaller
// number fails by itself.
constexpr int kFarAway = 255;
// Attribute 6 of the effect text's modifier names.
constexpr int kAttributeHealth = 6;

bool IsVariable(int n) {
    return n >= 0 && n < kScriptVariables;
}

// A unit that is gone reads as dead.
bool IsDeadUnit(const Unit* unit) {
    return !unit || unit->orderCode == kAiDead;
}

int DistanceToCell(const Unit& unit, int x, int y) {
    return CellDistance(unit.location.X(), unit.location.Y(), x, y);
}

bool Carries(Unit& unit, WORD code) {
    return unit.Bag().FindByType(code) != nullptr;
}

int CountUnits(Player& player) {
    int n = 0;
    GroupListIter it;
    for (UnitGroup* g = it.First(player.groups); g; g = it.Next())
        n += g->Count();
    return n;
}

} // namespace

// The codes are those ParseCondition assigns, so the two must change together. An unknown code
// gives false, which keeps its trigger from firing.
bool ScriptCompare(int a, int b, int op) {
    switch (op) {
    case 0: return a == b;
    case 1: return a != b;
    case 2: return a > b;
    case 3: return a < b;
    case 4: return a >= b;
    case 5: return a <= b;
    default: return false;
    }
}

void CAiController::SetScriptVariable(int n, int value) {
    if (IsVariable(n))
        m_variables[static_cast<size_t>(n)] = value;
}

BYTE CAiController::FiredFlag(int n) const {
    return n >= 0 && n < kScriptTriggerFlags ? m_fired[static_cast<size_t>(n)] : 0;
}

// Checks run in list order and write straight into the variables, so a later check of the same
// pass can read an earlier result, as type 19 does.
void CAiController::RunChecks() {
    for (const ScriptCheck& record : m_rules.checks) {
        const ScriptCheck check = record;
        if (!IsVariable(check.resultVariable))
            continue;
        int& result = m_variables[static_cast<size_t>(check.resultVariable)];
        result = EvaluateCheck(check, result);
    }
}

// Returns the value to store in the check's result variable. Returning `current` leaves the
// variable as it was, which is how a type with nothing to measure behaves. Types 18 and 22 also
// act on the game, so evaluating a check twice is not the same as once.
int CAiController::EvaluateCheck(const ScriptCheck& check, int current) {
    const auto& p = check.params;
    Unit* unit = check.refs.unit.Get();
    UnitGroup* group = check.refs.group.Get();
    Player* player = check.refs.player.Get();
    CWorldMap* map = m_map.Get();
    const WORD code = check.refs.itemCode;
    switch (check.type) {
    case 1:
        return group ? group->Count() : 0;
    case 2:
        if (!unit)
            return 0;
        // Both corners belong to the rectangle; p[0], p[1] must be the smaller one.
        return p[0] <= unit->location.X() && unit->location.X() <= p[2] &&
                       p[1] <= unit->location.Y() && unit->location.Y() <= p[3]
                   ? 1
                   : 0;
    case 3:
        return unit && DistanceToCell(*unit, p[0], p[1]) <= p[2] ? 1 : 0;
    case 4:
        // Health is the one attribute read here. Another attribute, or a missing unit, keeps the
        // old value instead of giving 0.
        if (p[0] != kAttributeHealth || !unit)
            return current;
        return unit->hitPoints;
    case 5:
        return IsDeadUnit(unit) ? 0 : 1;
    case 6: {
        const Unit* other = check.refs.secondUnit.Get();
        if (IsDeadUnit(unit) || IsDeadUnit(other))
            return kFarAway;
        return CellDistance(unit->location.X(), unit->location.Y(), other->location.X(),
                            other->location.Y());
    }
    case 7:
        return unit ? DistanceToCell(*unit, p[0], p[1]) : kFarAway;
    case 8:
        return player ? CountUnits(*player) : 0;
    case 9: {
        if (!unit || !unit->ai || unit->ai->task != kTaskHunt)
            return 0;
        const Token* target = unit->ai->taskTarget.Get();
        return target ? target->changed : 0;
    }
    case 10: {
        const Player* other = check.refs.secondPlayer.Get();
        if (!player || !other)
            return 0;
        // Keeps the enemy and allied bits and drops the silenced one: a relation of 5 reads as 1.
        return m_relations.Get(static_cast<int>(player->id), static_cast<int>(other->id)) & 3;
    }
    case 12:
    case 17:
        return unit && Carries(*unit, code) ? 1 : 0;
    case 14:
        return map && map->IsInside(p[0], p[1]) && map->SackAtXY(p[0], p[1]) ? 1 : 0;
    case 15: {
        // Starting at 255 also caps the answer: a nearest unit 300 cells off would still read 255,
        // the same as a player without units.
        int best = kFarAway;
        if (player) {
            GroupListIter it;
            for (UnitGroup* g = it.First(player->groups); g; g = it.Next())
                ForEachUnit(*g, [&](Unit& u) { best = std::min(best, DistanceToCell(u, p[0], p[1])); });
        }
        return best;
    }
    case 16:
        return unit && Carries(*unit, code) ? DistanceToCell(*unit, p[0], p[1]) : kFarAway;
    case 18:
        // Adds one on each pass for as long as the unit is dead or gone, so the tally can exceed
        // the number of units lost.
        if (IsDeadUnit(unit))
            ++m_tallies.failed;
        return current;
    case 19:
        return IsVariable(p[0]) ? m_variables[static_cast<size_t>(p[0])] : current;
    case 20: {
        int n = 0;
        if (player) {
            BuildingList::Iter it;
            // A building may still be listed with no hit points left, so those are passed over.
            for (Building* b = it.First(m_world.Buildings()); b; b = it.Next())
                if (b->Owner() == player && b->hitPoints > 0)
                    ++n;
        }
        return n;
    }
    case 21: {
        const Building* building = check.refs.building.Get();
        return building ? building->hitPoints : 0;
    }
    case 22: {
        if (!map || !map->IsInside(p[0], p[1]))
            return 0;
        Unit* occupant = map->CellUnits(PackCell(p[0], p[1]));
        if (!occupant)
            return 0;
        // The answer is 1 because the cell was occupied, even when the destination is off the map
        // and the unit stays where it is.
        if (map->IsInside(p[2], p[3]))
            map->TeleportUnit(*occupant, p[2], p[3]);
        return 1;
    }
    default: // 11, 13 and unknown types measure nothing
        return current;
    }
}

// Tests each trigger against the variables as they stand at that moment and runs the instants of
// those that hold. Triggers with the same number share one fired flag.
void CAiController::RunTriggers() {
    for (const ScriptTrigger& record : m_rules.triggers) {
        const ScriptTrigger trigger = record;
        if (trigger.number < 0 || trigger.number >= kScriptTriggerFlags)
            continue;
        BYTE& fired = m_fired[static_cast<size_t>(trigger.number)];
        // A self-destructing trigger that has fired keeps its flag at 1 and is skipped from then
        // on. Another trigger has its flag cleared and fires again on each pass in which its
        // conditions hold.
        if (trigger.selfDestruct != 0 && fired == 1)
            continue;
        fired = 0;
        // All conditions must hold, and an empty list counts as holding. A condition naming a
        // variable out of range is false, so its trigger can't fire.
        const bool holds = std::all_of(
            trigger.conditions.begin(), trigger.conditions.end(), [this](const ScriptNode& c) {
                return IsVariable(c.a) && IsVariable(c.b) &&
                       ScriptCompare(m_variables[static_cast<size_t>(c.a)],
                                     m_variables[static_cast<size_t>(c.b)], c.op);
            });
        if (!holds)
            continue;
        fired = 1;
        if (trigger.selfDestruct != 0 && m_debug && m_debug->ScriptTracing())
            Broadcast("Script: Trigger " + std::to_string(trigger.number) + " ( " +
                      std::to_string(trigger.conditions.size()) + " ifs, " +
                      std::to_string(trigger.instants.size()) + " instants ).\n");
        // The instants run at once, in the order listed, so a variable they set is already seen by
        // the triggers later in this pass.
        for (int n : trigger.instants)
            ExecuteInstant(n);
    }
}

void CAiController::Broadcast(const std::string& text) {
    m_world.Notifier().SendText(text, nullptr);
}
