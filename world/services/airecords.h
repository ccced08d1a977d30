// The AI's records that world objects own: made with their object, deleted with it, saved
// inside its record. The world reads and writes the fields named here; the AI keeps the rest.
#pragma once

#include <array>

#include "platform/wintypes.h"

class CWorldArchive;

// A unit's record.
struct UnitAiState {
    virtual ~UnitAiState() = default;

    // The record inside the unit's saved record: the fields below; the AI's own records add
    // theirs after them.
    virtual void Serialize(CWorldArchive& ar);
    // After a load, with the unit: the fields here hold no pointers.
    virtual void Relink(CWorldArchive& /*ar*/) {}

    // A spell of the unit's kind and the chance the AI casts it, in 32768ths (percent x 327,
    // on the scale of one draw of the random generator).
    struct SpellChance {
        int spellId = 0;
        int chance = 0;
    };
    // Filled from the kind's row when the unit is created.
    std::array<SpellChance, 3> spells{};
    // Three values of the kind's row: two 32-bit values and a byte.
    int kindValue1 = 0;
    int kindValue2 = 0;
    BYTE kindValue3 = 0;
    // Set by movement: 10 when the unit turned toward a blocked waypoint, 0 when it already
    // faced it.
    BYTE waitCode = 0;
    // Read by the blocked-cell answer.
    WORD targetCell = 0;
};

// A group's record.
struct GroupAiState {
    virtual ~GroupAiState() = default;

    // The record inside the group's saved record: the fields below first.
    virtual void Serialize(CWorldArchive& ar);

    // The group's movement speed; 0: each unit moves at its own.
    BYTE speed = 0;
    // Kept up to date by the map's awareness grid.
    BYTE alertCount = 0;
    int alwaysAlert = 0;
};

// A player's record: the AI's own fields only.
struct PlayerAiState {
    virtual ~PlayerAiState() = default;

    // The record inside the player's saved record; the world keeps no fields in it, so it
    // writes nothing of its own.
    virtual void Serialize(CWorldArchive& /*ar*/) {}
};
