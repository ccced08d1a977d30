/*
 * Picks the pointer picture for the battle map from one set of inputs and keeps no state between
 * calls. ChooseMapCursor asks the screen edges first, then the panels, then ChooseInside, which
 * weighs the command mode, the spell bar, the selection and the held keys. MapCursorKeep doubles
 * as the edge test's answer for no edge and as a result the caller can receive.
 */
#include "battle/mapcursor.h"

#include "battle/battleview.h"
#include "foundation/graphics/cursor.h"

int MapEdgeCursor(const MapCursorInputs& in) {
    const LONG w = in.screenWidth, h = in.screenHeight;
    if (in.x == 0)
        return in.y == 0 ? CursorArrow7 : in.y < h - 2 ? CursorArrow6 : CursorArrow5;
    // The right and bottom edges are two pixels deep, the left and top one: at a width of 640, x =
    // 638 already counts. The side columns settle the corners, so the tests of y below see only
    // the columns between.
    if (in.x >= w - 2)
        return in.y == 0 ? CursorArrow1 : in.y < h - 2 ? CursorArrow2 : CursorArrow3;
    if (in.y == 0)
        return CursorArrow0;
    if (in.y >= h - 2)
        return CursorArrow4;
    return MapCursorKeep;
}

namespace {

int ModeCursor(int mode) {
    switch (mode) {
    case 1:
        return CursorAttack;
    case 2:
        return CursorMove;
    case 4:
        return CursorDefend;
    case 5:
        return CursorCast;
    case 6:
        return CursorSwarm;
    case 8:
        return CursorPatrol;
    default:
        return MapCursorKeep;
    }
}

int ChooseInside(const MapCursorInputs& in) {
    const DWORD u = in.pointer;
    const DWORD sel = in.selectionFlags;
    const bool somethingUnder = (u & (PointerUnit | PointerFlyer | PointerStructure)) != 0;
    if (in.commandMode != 0) {
        int c = ModeCursor(in.commandMode);
        if (c == CursorCast && (u & PointerUnseen))
            c = CursorMove;
        return in.boxOpen ? CursorDefault : c;
    }
    if (in.bottomBarShown && in.barChoice >= 0 && (sel & SelectionCasters) &&
        !(sel & SelectionForeign)) {
        int c = CursorCast;
        if (u & PointerUnseen)
            c = CursorMove;
        if (!(u & (PointerUnit | PointerFlyer)) && in.barNeedsUnit)
            c = CursorMove;
        // Later tests override earlier ones: Alt beats Ctrl, Ctrl beats Shift, and the town test
        // beats them all. Ctrl over a unit gives attack even where an unseen spot had chosen move.
        if (in.alt)
            c = CursorMove;
        else if (in.ctrl)
            c = (u & (PointerUnit | PointerFlyer)) ? CursorAttack : CursorSwarm;
        else if (in.shift && !(u & (PointerHostile | PointerStructure)))
            c = CursorSelect;
        if (c == CursorMove && in.pickUpTest)
            c = CursorPickup;
        if (in.townTest)
            c = CursorTown;
        return c;
    }
    int c;
    if (in.selectedCount == 0 || (sel & (SelectionForeign | SelectionStructures))) {
        c = somethingUnder ? CursorSelect : CursorDefault;
    } else if (!(u & PointerHostile) && !somethingUnder && !(u & PointerUsable)) {
        // A usable structure counts as an object here, or its town cursor could never show.
        c = in.ctrl ? CursorSwarm : in.alt ? CursorMove : in.pickUpTest ? CursorPickup : CursorMove;
    } else if (!(u & PointerHostile)) {
        c = in.alt        ? CursorMove
            : in.ctrl     ? CursorAttack
            : in.pickUpTest ? CursorPickup
            : in.townTest ? CursorTown
                          : CursorSelect;
    } else {
        c = in.alt ? CursorMove : (u & PointerStructure) ? CursorSelect : CursorAttack;
    }
    return in.boxOpen ? CursorDefault : c;
}

} // namespace

int ChooseMapCursor(const MapCursorInputs& in) {
    if (!in.insideView)
        return MapCursorKeep;
    int c = MapEdgeCursor(in);
    if (c == MapCursorKeep)
        c = in.overPanel ? CursorDefault : ChooseInside(in);
    // A drag replaces even an edge arrow, but not the early return outside the view.
    if (in.dragging)
        c = in.backpackTest ? CursorBackpack : MapCursorDrag;
    return c;
}
