/*
 * Merges, moves and draws the floating damage numbers held in the caller's vector. Adding folds a
 * loss into an existing entry where it can, stepping shifts the offsets, and drawing first drops
 * the entries whose time is up. Movement goes by calls to the step function, lifetime by the
 * millisecond clock.
 */
#include "battle/damagenumber.h"

#include <algorithm>

#include "battle/battleview.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/graphics/display.h"
#include "foundation/text/font.h"
#include "platform/clock.h"

CDamageNumber::CDamageNumber(int v, const WORD* c, int left, int x, int y, WORD unit, int tick)
    : text(std::to_string(v)), value(v), colour(c), offsetX(x), offsetY(y),
      createdAt(GetTickCount()), driftLeft(left), unitId(unit), gameTick(tick) {}

void AddDamageNumber(std::vector<CDamageNumber>& numbers, const CDamageNumber& number) {
    for (CDamageNumber& n : numbers) {
        if (n.unitId == number.unitId && n.gameTick == number.gameTick) {
            // The first entry keeps its colour, offsets and clock, so a later loss doesn't extend
            // its life: 5 then 7 reads 12.
            n.value += number.value;
            n.text = std::to_string(n.value);
            return;
        }
    }
    numbers.push_back(number);
}

void StepDamageNumbers(std::vector<CDamageNumber>& numbers) {
    for (CDamageNumber& n : numbers) {
        n.offsetX += n.driftLeft ? -1 : 1;
        n.offsetY -= 2;
    }
}

void DrawDamageNumbers(std::vector<CDamageNumber>& numbers, const CBattleView& view) {
    if (numbers.empty())
        return;
    const DWORD now = GetTickCount();
    // Unsigned subtraction stays right when the clock wraps; an age of 1000 is kept, 1001 is
    // removed.
    std::erase_if(numbers,
                  [now](const CDamageNumber& n) { return now - n.createdAt > DamageNumberLife; });
    if (!Font2)
        return;
    LockBackBuffer();
    for (const CDamageNumber& n : numbers) {
        const CGameObject* unit = view.ObjectAt(n.unitId);
        // A hidden unit's number is only skipped and may show again before it expires.
        if (!unit || unit->fogState != 0)
            continue;
        Font2->DrawTextShadow(unit->centreScreenX + n.offsetX,
                              unit->centreScreenY - unit->groundHeight + n.offsetY, n.text.c_str(),
                              0, n.colour ? n.colour : TextRampWhite, 1);
    }
    UnlockBackBuffer();
}

const WORD* PlayerRamp(int colour) {
    if (colour < 0 || colour >= HumanPaletteCount)
        return TextRampWhite;
    return PlayerColourRamps[colour];
}
