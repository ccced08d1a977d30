// A floating damage number over a unit, as the battle view keeps it: it names its unit by id
// and goes with the unit.
#pragma once

#include "platform/wintypes.h"

struct CDamageNumber {
    WORD unitId = 0;
};
