// Mission script files: the rules of the mission scripts (checks, instants, patterns and the
// variables' first values) kept in a registry file of their own, "World\Mission\scr_<name>.reg".
// Units, groups and players are named by position: player p (from 1, in the player list's
// order), its group g, that group's unit u.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "ai/scripts.h"

class CRegistry;
class Player;
class PlayerList;
class Unit;
class UnitGroup;

// The objects of the world by position, taken when a script file is read.
struct ScriptPositions {
    // Walks the players, their groups and the groups' units.
    static ScriptPositions Of(PlayerList& players);

    std::map<int, Player*> players;   // p
    std::map<int, UnitGroup*> groups; // p * 256 + g
    std::map<int, Unit*> units;       // p * 65536 + g * 256 + u
};

// The folder's file for a name: "World\Mission\scr_" + the name up to its first '.' + ".reg".
// Empty when the result would be longer than kScriptPathMax characters.
std::string ScriptFileName(std::string_view name);
inline constexpr size_t kScriptPathMax = 99;
// A condition text ("12>=34") longer than this is refused.
inline constexpr size_t kScriptConditionMax = 11;

// Adds the file's rules to the rule set and sets the variables it initialises. Every line the
// reader has to say ("SCRIPT: ...") is appended to the log.
void ReadScriptRules(const CRegistry& reg, const ScriptPositions& positions, ScriptRules& rules,
                     std::array<int, kScriptVariables>& variables, std::string& log);
