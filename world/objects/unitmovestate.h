// The movement record every unit owns, and the unit's paths. Here: the fields that path
// finding, sight and the map's cell entries read and write; stepping, turning and the rest of
// the record come with movement.
#pragma once

#include <array>
#include <deque>

#include "platform/wintypes.h"
#include "world/core/ref.h"

class Token;

// A unit's path: packed cells in walking order; the head is the next cell to step into.
using CellPath = std::deque<WORD>;

// The flag bits that block a unit, by move kind.
inline constexpr BYTE kWalkerBlockMask = 0x41;   // move kind 1
inline constexpr BYTE kObstacleBlockMask = 0x44; // move kind 2
inline constexpr BYTE kFlyerBlockMask = 0x82;    // move kind 3

struct UnitMoveState {
    // Kind 1 gives 0x41, kind 2 0x44, kind 3 0x82; other kinds leave the mask.
    void SetMaskForKind(int kind) {
        if (kind == 1)
            blockMask = kWalkerBlockMask;
        else if (kind == 2)
            blockMask = kObstacleBlockMask;
        else if (kind == 3)
            blockMask = kFlyerBlockMask;
    }

    // The unit's facing and the facing it turns to: 256-step angles, 0 north, clockwise.
    BYTE facing = 0;
    BYTE targetFacing = 0;
    // The angle turned per turning step.
    BYTE turnRate = 16;
    // The radius in cells of the circle the unit's side sees round it.
    BYTE sightRange = 5;
    // Flag bits that block this unit.
    BYTE blockMask = kWalkerBlockMask;
    // The packed cell the current step leads into; 0 while the unit stands.
    WORD nextCell = 0;
    // The last cell of the static path at the last static search (the unit's own cell when
    // that search found nothing).
    WORD destination = 0;
    // The cell at which the unit's own reservation was last marked.
    WORD reservedCell = 0;
    // The cell reserved for the current step (0: none).
    WORD reservedNext = 0;
    // Where the unit was (x, y, subX, subY) when it last entered cells of the map, and when it
    // last left one.
    std::array<BYTE, 4> entered{};
    std::array<BYTE, 4> left{};
    // 1 when a search left the unit without a path to its destination.
    DWORD noPath = 0;
    // The token that the unit last followed.
    Ref<Token> followed;
};
