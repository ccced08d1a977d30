// A mission's scripted events as records: checks measure the world into script variables once
// per round, triggers compare variables and, when all their comparisons hold, run instants
// (actions). The host's mission loader builds them from the map; the AI controller runs them.
// Records reach units, groups, players and buildings through references that read as null
// once the object is gone: a missing unit reads as dead, a missing group as empty, a missing
// player or building as none.
#pragma once

#include <array>
#include <cstddef>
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
    ScriptInstant* InstantSlot(int n) {
        if (n < 0 || n >= kMaxInstants)
            return nullptr;
        if (static_cast<size_t>(n) >= instants.size())
            instants.resize(static_cast<size_t>(n) + 1);
        return &instants[static_cast<size_t>(n)];
    }
    static constexpr int kMaxInstants = 65536;
};
