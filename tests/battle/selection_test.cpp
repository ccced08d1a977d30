// Selection by click, box, Shift, Alt and groups on the view's hit list (filled here directly,
// as the frame would), and the summary the recount gives the panels.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "foundation/graphics/display.h"
#include "shell/shellglobals.h"
#include "tests/battle/battlefixture.h"

namespace battle_test {
namespace {

// Checks how clicks, boxes, Shift, Alt and group numbers change which objects are selected, and
// what the recount then tells the panels. A test places stub objects, gives them entries in the
// view's hit list, calls the view's selection methods directly and compares the sorted ids of what
// is selected. The keyboard state is in global flags that the selection code reads, so a test sets
// them before the call. Where a test selects objects by hand, CountPlayerObjects must run before
// anything that relies on the summary, such as AssignGroup or CommandEnableMask.
class SelectionTest : public BattleViewTest {
protected:
    void SetUp() override {
        BattleViewTest::SetUp();
        // The key flags are globals and outlive a test, so they are cleared before and after each
        // one; a Shift left down would make the next test's clicks toggle.
        ShiftDown = AltDown = CtrlDown = 0;
    }
    void TearDown() override {
        ShiftDown = AltDown = CtrlDown = 0;
        BattleViewTest::TearDown();
    }
    void OpenOwn(const char* commandLine = "") {
        Open(commandLine);
        view().SetPlayer(1, std::make_unique<CPlayer>(1, 3));
        view().SetOwnPlayer(1);
    }
    // An object drawn at the rectangle, owned by the player.
    StubObject& Drawn(WORD id, RECT rect, int owner = 1,
                      GameObjectClass tag = GameObjectClass::Unit) {
        StubObject& o = Add(id, tag);
        o.owner = owner;
        o.hitPoints = 5;
        // The order of these calls stands for the drawing order, which decides which of two
        // overlapping objects a click takes.
        view().AddHitRect(rect, id);
        return o;
    }
    std::vector<WORD> Selected() {
        std::vector<WORD> ids;
        view().Objects().ForEach([&](WORD id, const std::unique_ptr<CGameObject>& o) {
            if (o->selected)
                ids.push_back(id);
        });
        // ForEach walks the object map in its own order, so the ids are sorted to let tests list
        // them ascending.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(SelectionTest, ABoxTakesTheOwnUnitsItCoversMoreThanHalfOf) {
    OpenOwn();
    Drawn(1, {100, 100, 120, 120});
    Drawn(2, {200, 100, 220, 120});
    Drawn(3, {140, 100, 160, 120}, 2);                        // foreign
    Drawn(4, {170, 100, 190, 120}, 1, GameObjectClass::Structure);
    Drawn(5, {300, 300, 320, 320}).SetSelected(1);
    // Touching less than half of each own unit: nothing changes.
    view().SelectInBox({110, 100, 209, 120});
    EXPECT_EQ(Selected(), (std::vector<WORD>{5}));
    // Exactly half is not more than half.
    view().SelectInBox({110, 90, 210, 130});
    // The box covers 10 of the 20 columns of units 1 and 2. As it takes nobody, the old selection
    // of 5 stays.
    EXPECT_EQ(Selected(), (std::vector<WORD>{5}));
    // More than half of 1 and 2: the foreign unit and the structure stay out.
    view().SelectInBox({109, 90, 211, 130});
    // Now 11 of 20 columns are covered on each side. A box that takes units replaces the
    // selection, so 5 drops out.
    EXPECT_EQ(Selected(), (std::vector<WORD>{1, 2}));
}

TEST_F(SelectionTest, AMoveOfExactlyTheThresholdIsAClick) {
    for (auto [line, t] : {std::pair{"", 10}, std::pair{"-800", 12}, std::pair{"-1024", 16}}) {
        SCOPED_TRACE(line);
        OpenOwn(line);
        EXPECT_EQ(CBattleView::ClickThreshold(), t);
        // A click selects the foreign unit under it; a box would not.
        Drawn(3, {100, 100, 140, 140}, 2);
        // Both sides are exactly t long, which still counts as a click.
        view().SelectInBox({100, 100, 100 + t, 100 + t});
        EXPECT_EQ(Selected(), (std::vector<WORD>{3}));
        // One pixel more in width alone is enough to make it a box.
        view().SelectInBox({100, 100, 101 + t, 100 + t});
        EXPECT_EQ(Selected(), (std::vector<WORD>{3})); // a box without own units: nothing
        window.reset();
    }
}

TEST_F(SelectionTest, AClickTakesTheNewestEntryAndShiftTogglesOwnObjectsOnly) {
    OpenOwn();
    Drawn(1, {100, 100, 140, 140});
    Drawn(2, {110, 110, 150, 150}); // drawn later: in front
    Drawn(3, {300, 100, 340, 140}, 2);
    view().SelectInBox({120, 120, 121, 121});
    EXPECT_EQ(Selected(), (std::vector<WORD>{2}));
    ShiftDown = 1;
    // This point lies in object 1 only, since object 2 starts at 110, so Shift adds 1 to the
    // selection.
    view().SelectInBox({101, 101, 102, 102});
    EXPECT_EQ(Selected(), (std::vector<WORD>{1, 2}));
    // The same spot as the first click hits 2 again, and Shift now takes it out.
    view().SelectInBox({120, 120, 121, 121});
    EXPECT_EQ(Selected(), (std::vector<WORD>{1}));
    view().SelectInBox({310, 110, 311, 111}); // foreign: nothing
    EXPECT_EQ(Selected(), (std::vector<WORD>{1}));
}

TEST_F(SelectionTest, AnAltClickTakesTheClickedUnitsGroup) {
    OpenOwn();
    Drawn(1, {100, 100, 140, 140}).groupNumber = 2;
    Drawn(2, {300, 100, 340, 140}).groupNumber = 2;
    Drawn(3, {400, 100, 440, 140}).groupNumber = 4;
    AltDown = 1;
    // Only unit 1 is under the click; unit 2 comes along through its group number 2, while unit 3
    // in group 4 stays out.
    view().SelectInBox({110, 110, 111, 111});
    EXPECT_EQ(Selected(), (std::vector<WORD>{1, 2}));
}

TEST_F(SelectionTest, AssigningAGroupTwiceMovesIt) {
    OpenOwn();
    StubObject& a = Drawn(1, {0, 0, 1, 1});
    StubObject& b = Drawn(2, {0, 0, 1, 1});
    // In a later bucket than a: a leads the selection.
    StubObject& enemy = Drawn(40, {0, 0, 1, 1}, 2);
    a.SetSelected(1);
    enemy.SetSelected(1); // a foreign object among the selection does not join
    view().CountPlayerObjects();
    view().AssignGroup(3);
    EXPECT_EQ(a.groupNumber, 3);
    EXPECT_EQ(enemy.groupNumber, -1);
    a.SetSelected(0);
    enemy.SetSelected(0);
    b.SetSelected(1);
    view().CountPlayerObjects();
    view().AssignGroup(3);
    // A group number belongs to the latest assignment: a loses 3 when b gets it, and -1 means no
    // group.
    EXPECT_EQ(a.groupNumber, -1);
    EXPECT_EQ(b.groupNumber, 3);
    // Selecting the group: only b; with Shift the rest stays.
    a.SetSelected(1);
    // a is selected but no longer carries the number, so a plain recall drops it.
    view().SelectGroup(3);
    EXPECT_EQ(Selected(), (std::vector<WORD>{2}));
    a.SetSelected(1);
    ShiftDown = 1;
    view().SelectGroup(3);
    EXPECT_EQ(Selected(), (std::vector<WORD>{1, 2}));
    // A foreign selection assigns nothing.
    ShiftDown = 0;
    for (StubObject* o : {&a, &b})
        o->SetSelected(0);
    enemy.SetSelected(1);
    view().CountPlayerObjects();
    view().AssignGroup(5);
    EXPECT_EQ(enemy.groupNumber, -1);
}

TEST_F(SelectionTest, TheAllowedCommandsFollowTheSelection) {
    OpenOwn();
    StubObject& enemy = Drawn(1, {0, 0, 1, 1}, 2);
    StubObject& fighter = Drawn(2, {0, 0, 1, 1});
    StubObject& caster = Drawn(3, {0, 0, 1, 1});
    caster.kind = 23;
    caster.spellButtons = 0x5;
    struct Case {
        StubObject* object;
        DWORD mask;
        UINT panelMessage;
    };
    // 0xEF is 0xFF without bit 4 (0x10), the one command bit the caster has beyond the fighter.
    for (const Case& c : {Case{&enemy, 0, MsgNoCommands}, Case{&fighter, 0xEF, MsgCommandsAllowed},
                          Case{&caster, 0xFF, MsgCommandsAllowed}}) {
        SCOPED_TRACE(c.object->id);
        for (StubObject* o : {&enemy, &fighter, &caster})
            o->SetSelected(o == c.object);
        // Cleared so that the last message seen comes from this recount.
        RightColumn().seen.clear();
        view().CountPlayerObjects();
        EXPECT_EQ(view().CommandEnableMask(), c.mask);
        ASSERT_FALSE(RightColumn().seen.empty());
        EXPECT_EQ(RightColumn().seen.back().message, c.panelMessage);
        if (c.panelMessage == MsgCommandsAllowed) {
            EXPECT_EQ(RightColumn().seen.back().wParam, c.mask);
        }
    }
}

TEST_F(SelectionTest, TheBackpackShowsTheOneSelectedHero) {
    OpenOwn();
    StubObject& hero = Drawn(1, {0, 0, 1, 1});
    hero.unitFlags = UnitFlagComposedHuman;
    StubObject& fighter = Drawn(2, {0, 0, 1, 1});
    RecordingPanel& backpack = Panel(window->BackpackPanel);
    struct Case {
        bool hero, fighter;
        WORD shown;
    };
    for (const Case& c : {Case{true, false, 1}, Case{true, true, 0}, Case{false, true, 0},
                          Case{false, false, 0}}) {
        hero.SetSelected(c.hero);
        fighter.SetSelected(c.fighter);
        backpack.bound.clear();
        view().CountPlayerObjects();
        // Comparing the whole list also checks that each recount binds the backpack exactly once.
        // Id 0 stands for no hero, as when a second unit is selected beside him.
        EXPECT_EQ(backpack.bound, (std::vector<WORD>{c.shown})) << c.hero << c.fighter;
    }
}

TEST_F(SelectionTest, MapOrderDecidesTheFirstSelected) {
    OpenOwn();
    // 40 lies in bucket 2, 20 in bucket 1, 5 in bucket 0: 5 leads though added last.
    for (WORD id : {40, 20, 5})
        Drawn(id, {0, 0, 1, 1}).SetSelected(1);
    view().CountPlayerObjects();
    ASSERT_NE(view().FirstSelected(), nullptr);
    EXPECT_EQ(view().FirstSelected()->id, 5);
    EXPECT_EQ(view().SelectedCount(), 3);
}

TEST_F(SelectionTest, CentringOnAGroupMovesTheOrigin) {
    OpenOwn();
    view().SetTerrainMap(FlatMap(128, 128));
    view().AllocViewTables();
    StubObject& a = Drawn(1, {0, 0, 1, 1});
    StubObject& b = Drawn(2, {0, 0, 1, 1});
    Drawn(3, {0, 0, 1, 1}).SetSelected(1);
    a.groupNumber = b.groupNumber = 1;
    a.posX = 60 * 256 + 128;
    a.posY = 50 * 256;
    b.posX = 70 * 256;
    b.posY = 60 * 256 + 200;
    MiniMap().seen.clear();
    view().SelectGroupAndCentre(1);
    EXPECT_EQ(Selected(), (std::vector<WORD>{1, 2}));
    // The middle of cells 60 and 70 is 65; the part-cell offsets in the positions do not shift it.
    // The move may still be waiting as pending scroll, so only the sum with the origin is checked.
    EXPECT_EQ(view().originX + view().pendingScrollX, 65 - view().viewWidth / 2);
    EXPECT_EQ(view().originY + view().pendingScrollY, 55 - view().viewHeight / 2);
    EXPECT_EQ(MiniMap().Count(MsgViewChanged), 1);
    // An empty group: nothing selected, the view stays.
    MiniMap().seen.clear();
    view().SelectGroupAndCentre(7);
    // Recalling an empty group still clears units 1 and 2.
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(MiniMap().Count(MsgViewChanged), 0);
}

TEST_F(SelectionTest, AllUnitsMeansTheOwnUnitsAndFlyers) {
    OpenOwn();
    Drawn(1, {0, 0, 1, 1});
    Drawn(2, {0, 0, 1, 1}, 1, GameObjectClass::AirUnit);
    Drawn(3, {0, 0, 1, 1}, 1, GameObjectClass::Structure).SetSelected(1);
    Drawn(4, {0, 0, 1, 1}, 2);
    view().SelectAllUnits();
    // The structure was selected beforehand and is dropped, so the call replaces the selection
    // instead of adding to it.
    EXPECT_EQ(Selected(), (std::vector<WORD>{1, 2}));
}

} // namespace
} // namespace battle_test
