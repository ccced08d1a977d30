// Floating damage numbers: a unit's loss of hit points shown over it for one second of real
// time, rising two pixels and drifting one sideways a tick. Losses of one unit in the same game
// tick add into one number. A number names its unit by id and goes with the unit.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

class CBattleView;

struct CDamageNumber {
    CDamageNumber() = default;
    // The text is value's; made now, at the game time given.
    CDamageNumber(int value, const WORD* colour, int driftLeft, int offsetX, int offsetY,
                  WORD unitId, int gameTick);

    std::string text;
    int value = 0;
    // Its colour ramp.
    const WORD* colour = nullptr;
    // Pixels from the unit's screen centre at ground level (y downwards).
    int offsetX = 0;
    int offsetY = 0;
    // Millisecond clock at its making.
    DWORD createdAt = 0;
    int driftLeft = 1;
    WORD unitId = 0;
    int gameTick = 0;
};

// A number lives this long (ms).
inline constexpr DWORD DamageNumberLife = 1000;

// Adds the loss to the unit's number of the same game tick, or appends it.
void AddDamageNumber(std::vector<CDamageNumber>& numbers, const CDamageNumber& number);
// One view tick: every number two pixels up and one sideways.
void StepDamageNumbers(std::vector<CDamageNumber>& numbers);
// Draws the live numbers whose unit is in sight in the second font (the back buffer locked for
// the pass) and removes the expired ones.
void DrawDamageNumbers(std::vector<CDamageNumber>& numbers, const CBattleView& view);
// The text colour ramp of a player colour; white outside the colours.
const WORD* PlayerRamp(int colour);
