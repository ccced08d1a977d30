// The AI's records that world objects own: made with their object, deleted with it, saved
// inside its record. The world reads and writes the fields named here; the AI keeps the rest.
#pragma once

#include "platform/wintypes.h"

struct GroupAiState {
    virtual ~GroupAiState() = default;

    // The group's movement speed; 0: each unit moves at its own.
    BYTE speed = 0;
    // Kept up to date by the map's awareness grid.
    BYTE alertCount = 0;
    int alwaysAlert = 0;
};
