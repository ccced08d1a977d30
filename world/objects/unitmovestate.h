// The movement record every unit owns, and the unit's paths. Saved games hold the record as a
// 180-byte image (ToImage, FromImage) whose layout is fixed; the record in memory is a plain
// struct. The world map's movement (movement.cpp, turning.cpp) keeps it.
#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "platform/wintypes.h"
#include "world/core/ref.h"
#include "world/objects/cellpath.h"

class Token;

// The flag bits that block a unit, by move kind.
inline constexpr BYTE kWalkerBlockMask = 0x41;   // move kind 1
inline constexpr BYTE kObstacleBlockMask = 0x44; // move kind 2
inline constexpr BYTE kFlyerBlockMask = 0x82;    // move kind 3

inline constexpr std::size_t kMoveStateImageSize = 180;
using MoveStateImage = std::array<BYTE, kMoveStateImageSize>;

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

    // The image saved games hold, little-endian, with the followed token written as the key
    // the writer gives it. Bytes that no field names are written as 0 and ignored when read.
    MoveStateImage ToImage(DWORD followedKey) const;
    // The record from an image; the followed token's key is kept for Relink.
    void FromImage(const MoveStateImage& image);
    // After a load: the followed token is the one the saved key stands for, when the key is set
    // and the lookup knows it.
    void Relink(const std::function<Token*(DWORD)>& tokenOfKey);

    // When the angle differs from the facing being turned to: the turning steps of the
    // current turn into out, and true.
    bool PendingTurnSteps(BYTE& out, BYTE angle) const;

    // The unit's facing and the facing it turns to: 256-step angles, 0 north, clockwise.
    BYTE facing = 0;
    BYTE targetFacing = 0;
    // Saved with the record; movement does not use them.
    BYTE kept2 = 0;
    BYTE kept4 = 0;
    // Flag bits that block this unit.
    BYTE blockMask = kWalkerBlockMask;
    // The packed cell the current step leads into (kept when the step ends; 0 before a unit's
    // first step).
    WORD nextCell = 0;
    // The radius in cells of the circle the unit's side sees round it.
    BYTE sightRange = 5;
    // Dynamic searches since the last static search (255: plan the long route anew).
    BYTE dynamicPlans = 255;
    // The angle turned per turning step (0: every turn is made at once).
    BYTE turnRate = 16;
    // The cell the unit stood on when the current step began.
    WORD stepStartCell = 0;
    WORD kept114 = 0;
    // The goal of the last static search toward a cell, or the followed target's cell.
    WORD lastGoal = 0;
    // The last cell of the static path at the last static search (the unit's own cell when
    // that search found nothing).
    WORD destination = 0;
    // Decisions since the last dynamic search.
    BYTE dynamicAge = 0;
    // The token that the unit last followed, and the key it was saved under (until Relink).
    Ref<Token> followed;
    DWORD savedFollowedKey = 0;
    // The cell reserved for the current step (0: none).
    WORD reservedNext = 0;
    // Where the unit was (x, y, subX, subY) when it last entered cells of the map, and when it
    // last left one.
    std::array<BYTE, 4> entered{};
    std::array<BYTE, 4> left{};
    // Cells of the static path after the last static search toward a unit (255: new target).
    WORD staticLength = 0;
    // The followed target's cell at the last static search.
    WORD targetCellAtPlan = 0;
    // 1 once a decision toward a cell found the unit on its destination.
    DWORD arrived = 0;
    // The followed target's cell, and the unit's own, at the last dynamic search.
    WORD targetCellAtDynamicPlan = 0;
    WORD cellAtDynamicPlan = 0;
    // 1 when a search left the unit without a path to its destination.
    DWORD noPath = 0;
    // Cleared when a step starts.
    BYTE stepMark = 0;
    // Calls of TurnUnitTo during the current turn.
    BYTE turnCalls = 0;
    // 1 while a turn is in progress.
    DWORD turning = 0;
    // The turning steps the current turn needs.
    BYTE turnSteps = 0;
    // The cell at which the unit's own reservation was last marked.
    WORD reservedCell = 0;
    // The current step: fine units per sub-step (1..63), sub-steps to cross a cell, sub-steps
    // taken, its direction (0..7) and what each sub-step adds to the fine position.
    WORD stepSpeed = 0;
    WORD stepsPerCell = 0;
    WORD stepCount = 0;
    WORD stepDirection = 0;
    signed char stepX = 0;
    signed char stepY = 0;
};
