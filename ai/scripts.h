// A mission's scripted events: checks measure the world into script variables once per round,
// triggers compare variables and, when all their comparisons hold, run instants (actions).
// Records reach units, groups, players and buildings through references that read as null
// once the object is gone: a missing unit reads as dead, a missing group as empty, a missing
// player or building as none.
#pragma once

#include <array>
#include <vector>

#include "platform/wintypes.h"
#include "world/core/ref.h"

class Building;
class Player;
class Unit;
class UnitGroup;

// The objects a check or an instant names. The second object is a unit, a group or a player;
// at most one of the three is set.
struct ScriptRefs {
    Ref<Unit> unit;
    Ref<UnitGroup> group;
    Ref<Player> player;
    Ref<Unit> secondUnit;
    Ref<UnitGroup> secondGroup;
    Ref<Player> secondPlayer;
    WORD itemCode = 0;
    Ref<Building> building;
};

struct ScriptCheck {
    int resultVariable = 0;
    int type = 0;
    std::array<int, 10> params{};
    ScriptRefs refs;
    DWORD enabledWord = 1;
    // The number of trigger conditions naming the check (counted by the map's logic loader).
    DWORD spareWord = 0;
};

// One comparison: variable a against variable b.
struct ScriptNode {
    int a = 0;
    int b = 0;
    int op = 0;
};

struct ScriptTrigger {
    std::vector<ScriptNode> conditions;
    std::vector<int> instants;
    int selfDestruct = 0;
    int number = 0;
};

struct ScriptInstant {
    int number = 0;
    int type = 0;
    std::array<int, 10> params{};
    ScriptRefs refs;
};

// The rule set, built when the mission's map is loaded (or read from a script file).
struct ScriptRules {
    std::vector<ScriptCheck> checks;
    // Indexed by instant number; slots never filled hold a record of type 0.
    std::vector<ScriptInstant> instants;
    std::vector<ScriptTrigger> triggers;

    // Entry n, the table grown to n + 1 records when needed. Null for a negative n or one past
    // the cap.
    ScriptInstant* InstantSlot(int n);
    static constexpr int kMaxInstants = 65536;
};

// The three counters the end-of-round test reads.
struct MissionTallies {
    int complete = 0;
    int failed = 0;
    int third = 0;
};

inline constexpr int kScriptVariables = 100;
inline constexpr int kScriptTriggerFlags = 1000;
// Variable 93 counts the rounds of the scripts, variable 90 the runs of instant 1.
inline constexpr int kScriptTurnVariable = 93;
inline constexpr int kScriptCounterVariable = 90;

// Whether a comparison of a with b by the operator holds (an unknown operator never holds).
bool ScriptCompare(int a, int b, int op);
