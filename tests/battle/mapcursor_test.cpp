// The map cursor as a decision table: screen edges, command modes, the quick-item bar's
// choice, the selection, what lies under the pointer and the modifier keys.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "battle/battleview.h"
#include "battle/mapcursor.h"
#include "foundation/graphics/cursor.h"

namespace battle_test {
namespace {

// Each row starts from fresh inputs with the pointer at (300, 200), changes only the fields it
// names and expects one result from ChooseMapCursor. Rows that leave a field alone therefore also
// pin its default, as the row with the empty setter does by expecting CursorDefault.
TEST(MapCursor, DecisionTable) {
    const DWORD own = SelectionUnits;
    // The unit bit stays set for casters, so a caster whose bar choice does not apply falls back
    // to the plain unit's answers, such as CursorMove over ground.
    const DWORD caster = SelectionUnits | SelectionCasters;
    struct Case {
        const char* what;
        // The setter edits inputs that are already filled in, so a row names just what differs
        // from the common start.
        std::function<void(MapCursorInputs&)> set;
        // Holds either a cursor number or one of the special results MapCursorKeep and
        // MapCursorDrag.
        int cursor;
    };
    // The edge rows use x 638 and 639 and y 478 and 479, so the right and bottom zones are at
    // least two pixels deep. Lambdas with [&] read own and caster, which must outlive the table.
    const std::vector<Case> cases = {
        {"outside the view", [](auto& in) { in.insideView = false; }, MapCursorKeep},
        {"top-left corner", [](auto& in) { in.x = 0; in.y = 0; }, CursorArrow7},
        {"left edge", [](auto& in) { in.x = 0; in.y = 200; }, CursorArrow6},
        {"bottom-left", [](auto& in) { in.x = 0; in.y = 478; }, CursorArrow5},
        {"top-right", [](auto& in) { in.x = 638; in.y = 0; }, CursorArrow1},
        {"right edge", [](auto& in) { in.x = 639; in.y = 100; }, CursorArrow2},
        {"bottom-right", [](auto& in) { in.x = 638; in.y = 479; }, CursorArrow3},
        {"top edge", [](auto& in) { in.y = 0; }, CursorArrow0},
        {"bottom edge", [](auto& in) { in.y = 478; }, CursorArrow4},
        {"over a panel", [](auto& in) { in.overPanel = true; in.commandMode = 1; }, CursorDefault},
        {"nothing selected, ground", [](auto&) {}, CursorDefault},
        {"nothing selected, a unit", [](auto& in) { in.pointer = PointerUnit; }, CursorSelect},
        {"mode attack", [](auto& in) { in.commandMode = 1; }, CursorAttack},
        {"mode move", [](auto& in) { in.commandMode = 2; }, CursorMove},
        {"mode hold keeps", [](auto& in) { in.commandMode = 3; }, MapCursorKeep},
        {"mode defend", [](auto& in) { in.commandMode = 4; }, CursorDefend},
        {"mode cast", [](auto& in) { in.commandMode = 5; }, CursorCast},
        {"mode cast, unseen cell",
         [](auto& in) { in.commandMode = 5; in.pointer = PointerUnseen; }, CursorMove},
        {"mode swarm", [](auto& in) { in.commandMode = 6; }, CursorSwarm},
        {"mode group action", [](auto& in) { in.commandMode = 8; }, CursorPatrol},
        {"mode with an open box", [](auto& in) { in.commandMode = 1; in.boxOpen = true; },
         CursorDefault},
        {"own, ground", [&](auto& in) { in.selectedCount = 1; in.selectionFlags = own; },
         CursorMove},
        {"own, ground, Ctrl",
         [&](auto& in) { in.selectedCount = 1; in.selectionFlags = own; in.ctrl = true; },
         CursorSwarm},
        {"own, sack",
         [&](auto& in) { in.selectedCount = 1; in.selectionFlags = own; in.pickUpTest = true; },
         CursorPickup},
        {"own, friend under",
         [&](auto& in) { in.selectedCount = 1; in.selectionFlags = own; in.pointer = PointerUnit; },
         CursorSelect},
        {"own, friend, Ctrl",
         [&](auto& in) {
             // Same selection and pointer as the row before, which gives CursorSelect; Ctrl alone
             // turns the friend into a target.
             in.selectedCount = 1; in.selectionFlags = own; in.pointer = PointerUnit;
             in.ctrl = true;
         },
         CursorAttack},
        {"own, usable structure",
         [&](auto& in) {
             // townTest decides here: the next row differs only in leaving it unset and gets
             // CursorSelect.
             in.selectedCount = 1; in.selectionFlags = own; in.pointer = PointerUsable;
             in.townTest = true;
         },
         CursorTown},
        {"own, usable structure, no hero: select",
         [&](auto& in) { in.selectedCount = 1; in.selectionFlags = own; in.pointer = PointerUsable; },
         CursorSelect},
        {"own, enemy",
         [&](auto& in) {
             // The hostile bit is added to the unit bit, and that is enough for an attack without
             // any key held.
             in.selectedCount = 1; in.selectionFlags = own; in.pointer = PointerUnit | PointerHostile;
         },
         CursorAttack},
        {"own, enemy, Alt",
         [&](auto& in) {
             // Alt overrides the attack of the row before, so the selection can be moved onto a
             // cell with an enemy in it.
             in.selectedCount = 1; in.selectionFlags = own;
             in.pointer = PointerUnit | PointerHostile; in.alt = true;
         },
         CursorMove},
        {"own, enemy structure",
         [&](auto& in) {
             // The hostile bit alone does not give an attack: over a structure without a modifier
             // key the answer is to select.
             in.selectedCount = 1; in.selectionFlags = own;
             in.pointer = PointerStructure | PointerHostile;
         },
         CursorSelect},
        {"foreign selection, ground",
         [&](auto& in) { in.selectedCount = 1; in.selectionFlags = own | SelectionForeign; },
         CursorDefault},
        {"structure selected, a unit",
         [&](auto& in) {
             in.selectedCount = 1; in.selectionFlags = SelectionStructures; in.pointer = PointerUnit;
         },
         CursorSelect},
        {"caster with a bar choice, a unit",
         [&](auto& in) {
             // The cast needs the shown bar, a choice in it and, because of barNeedsUnit, a unit
             // under the pointer.
             in.selectedCount = 1; in.selectionFlags = caster; in.bottomBarShown = true;
             in.barChoice = 3; in.barNeedsUnit = true; in.pointer = PointerUnit;
         },
         CursorCast},
        {"caster, unit spell over ground",
         [&](auto& in) {
             // Only the unit under the pointer is gone compared with the row before, so the choice
             // does not apply and the move cursor returns.
             in.selectedCount = 1; in.selectionFlags = caster; in.bottomBarShown = true;
             in.barChoice = 3; in.barNeedsUnit = true;
         },
         CursorMove},
        {"caster, cell spell over ground",
         [&](auto& in) {
             // barNeedsUnit stays unset, so ground is a valid target. The next row leaves out only
             // bottomBarShown and gets CursorMove: a choice in a hidden bar does not count.
             in.selectedCount = 1; in.selectionFlags = caster; in.bottomBarShown = true;
             in.barChoice = 1;
         },
         CursorCast},
        {"caster, bar hidden",
         [&](auto& in) { in.selectedCount = 1; in.selectionFlags = caster; in.barChoice = 1; },
         CursorMove},
        {"caster, Shift over a friend",
         [&](auto& in) {
             // Shift sets the bar's choice aside, and the friend under the pointer is selected as
             // it would be for a plain unit.
             in.selectedCount = 1; in.selectionFlags = caster; in.bottomBarShown = true;
             in.barChoice = 1; in.shift = true; in.pointer = PointerUnit;
         },
         CursorSelect},
        {"open box", [&](auto& in) { in.selectedCount = 1; in.selectionFlags = own; in.boxOpen = true; },
         CursorDefault},
        {"dragging", [](auto& in) { in.dragging = true; }, MapCursorDrag},
        {"dragging by the hero", [](auto& in) { in.dragging = true; in.backpackTest = true; },
         CursorBackpack},
    };
    for (const Case& c : cases) {
        MapCursorInputs in;
        // This point lies clear of the tested edges. The top and bottom edge rows set only y and
        // rely on x being 300, since an x at the border would make them corners.
        in.x = 300;
        in.y = 200;
        // Runs after the common start is set, so a row's own coordinates win.
        c.set(in);
        EXPECT_EQ(ChooseMapCursor(in), c.cursor) << c.what;
    }
}

} // namespace
} // namespace battle_test
