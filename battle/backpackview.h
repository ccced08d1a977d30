// What the battle view asks of the backpack side panel: which unit's backpack to show. The
// selection's recount binds it to the one selected hero-like unit, or to none.
#pragma once

#include "platform/wintypes.h"

class CBackpackView {
public:
    // Shows the backpack of the unit of the id; 0 shows none.
    virtual void BindToUnit(WORD unitId) = 0;

protected:
    ~CBackpackView() = default;
};
