// What the AI controller keeps of a mission's scripts beside their records (ai/scriptrules.h):
// the tallies, the script variables and the comparison of a trigger.
#pragma once

#include "ai/scriptrules.h"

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
