// The client block of a saved game: after the world host's part (whose end the 32-bit offset
// at byte 4 of the file gives), the save's 256-byte description, a registry tree of the
// interface's state (selection, groups, view, options, panels, missiles in flight, the fog of
// war) and the campaign state.
//
// Saves are files that players exchange: the reader checks the offset, the tree, every value
// against the field it fills and the fog runs against the grid, and refuses the block with a
// reason instead of trusting it.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class CFile;
class CRegistry;

inline constexpr size_t SaveDescriptionSize = 256;
inline constexpr int SaveGroupCount = 10;
inline constexpr int SaveShortcutCount = 4;
// Bit 15 of a fog cell: the cell is in the fog.
inline constexpr WORD FogCellBit = 0x8000;

// One missile in flight, as its section "Prj<key>" holds it.
struct CProjectileState {
    WORD key = 0;
    int x = 0, y = 0, z = 0;
    int picture = 0, dir = 0, phase = 0, lastAction = 0;
    signed char action = 0;
    signed char actionDir = 0;
    WORD actionTarget = 0;
    int actionX = 0, actionY = 0, actionZ = 0;
    int actionPhase = 0, actionSegments = 0, actionSpell = 0;
    bool operator==(const CProjectileState&) const = default;
};

struct CBattleState {
    int inBattle = 0;
    std::string name;
    // GameOptions.
    int wimpy = 0, showHP = 0, flyingHP = 0, formation = 0, speed = 0, showTimeFlow = 0;
    int viewX = 0, viewY = 0;
    // SpellBook: the quick-item bar.
    int quickBarOpen = 0;
    int pressed = 0;
    std::array<int, SaveShortcutCount> shortcuts{};
    // Objects.
    std::vector<WORD> selection;
    std::array<std::vector<WORD>, SaveGroupCount> groups;
    // Inventory: the backpack panel.
    int backpackOpen = 0;
    // Projectiles (only in a battle).
    WORD freeIndex = 0;
    std::vector<CProjectileState> projectiles;
    // Fog (only in a battle): the first cell's state (0 or 0x8000) and the run lengths.
    int fogFirstState = 0;
    std::vector<int> fogRuns;
    bool operator==(const CBattleState&) const = default;
};

// The hero name read from a block is cut to this.
inline constexpr size_t SaveNameLength = 31;

// The state as a tree: groups without members, and outside a battle the projectiles and the
// fog, are not written.
void WriteBattleStateTree(const CBattleState& state, CRegistry& tree);
// Reads what the tree holds over the state: missing values keep the state's, a missing name
// gives "No name". False, with the reason, for a value that does not fit its field (an id or
// a key past 16 bits, a signed byte past its range, a negative run, a projectile listed twice
// or without its section, a key of the wrong type).
bool ReadBattleStateTree(const CRegistry& tree, CBattleState& state, std::string* error);

// The fog grid's cells (bit 15 of each) as the first state and the maximal runs of equal
// cells; an empty grid has no run.
std::vector<int> EncodeFogRuns(const WORD* cells, size_t count, int* firstState);
// Sets bit 15 of the cells run by run, the state flipping after each run. False, and nothing
// changed, when the runs reach past the grid or one is negative or the first state is
// neither 0 nor 0x8000.
bool ApplyFogRuns(WORD* cells, size_t count, int firstState, const std::vector<int>& runs);

// Appends the description and the tree at the end of the file, then the campaign's part.
void AppendClientBlock(CFile& file, const std::string& description, const CBattleState& state,
                       const std::function<void(CFile&)>& writeCampaign);
// Reads the block of a save over the state: the offset at byte 4 must lie past the file's
// first 8 bytes and leave room for the description; the tree must read whole. The campaign's
// part is read from where the tree ends when a reader is given (false from it refuses the
// block). False with the reason otherwise; the state may then be half-read.
bool ReadClientBlock(CFile& file, CBattleState& state, std::string* error,
                     const std::function<bool(CFile&)>& readCampaign = {},
                     std::string* description = nullptr);
