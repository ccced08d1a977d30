/*
 * Checks a list whose rows each carry three switches: enemy, alliance and silence. The list builds
 * the switches from the fixture's rows vector, clicks change them, and SaveStates writes their
 * values back into the vector. Scrolling moves the switches with their rows and hides those out of
 * view. Layout adds a scroll bar to the host as the list's sibling; the two then keep in step
 * through the host's messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/controls/choicegroup.h"
#include "shell/controls/relationlist.h"
#include "shell/controls/slider.h"
#include "shell/label.h"
#include "tests/shell/controls/controlsfixture.h"

namespace {

using controls_test::ControlsTest;
using controls_test::Host;
using toolkit_test::Posted;

using Column = CHelpContextList::Column;

class RelationTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // Rows of 32 pixels: three of five fit.
        list = new CHelpContextList(7, CRect(20, 20, 420, 120), &rows, font.get(),
                                    TextRampLightGrey, TextRampWhite, 0);
        host.AddChild(list);
    }
    // A click on a row's switch (the row must be visible).
    void ClickSwitch(LONG row, Column column) {
        // Switches start 200 pixels from the list's left edge and 70 apart; the extra 10 and 5
        // land inside the box. Silence on row 2 with the top at 0 is clicked at (370, 89).
        Click(host, 20 + 200 + 70 * column + 10, 20 + (row - list->Top()) * 32 + 5);
    }
    std::vector<DWORD> Values(Column column) const {
        std::vector<DWORD> values;
        // Hidden switches are read too, so the result has a value for each row wherever the list
        // is scrolled.
        for (LONG i = 0; i < list->GetCount(); ++i)
            values.push_back(list->Switch(i, column)->Value());
        return values;
    }

    // The list holds this vector's address. Declared ahead of the host, the vector is destroyed
    // after the host.
    std::vector<RelationRow> rows = {{"Aldric", 1, 0, 0},
                                     {"Brenna", 0, 1, 1},
                                     {"Corwin", 0, 0, 0},
                                     {"Dagny", 1, 0, 1},
                                     {"Eldar", 0, 0, 0}};
    Host host{0, 0, 640, 480};
    CHelpContextList* list = nullptr;
};

TEST_F(RelationTest, TheSwitchesComeFromTheRowsAndGoBackIntoThem) {
    EXPECT_EQ(list->LineHeight(), 32);
    EXPECT_EQ(list->VisibleRows(), 3);
    EXPECT_EQ(Values(CHelpContextList::Enemy), (std::vector<DWORD>{1, 0, 0, 1, 0}));
    EXPECT_EQ(Values(CHelpContextList::Alliance), (std::vector<DWORD>{0, 1, 0, 0, 0}));
    EXPECT_EQ(Values(CHelpContextList::Silence), (std::vector<DWORD>{0, 1, 0, 1, 0}));
    struct Place {
        LONG row;
        Column column;
        LONG id;
        CRect rect;
        bool hidden;
    };
    // An id is the row plus five times the column, five being the row count: row 2, Silence gives
    // 2 + 5 * 2 = 12. Rectangles are relative to the list, with left at 200 + 70 * column and top
    // at 32 * row. Rows 3 and 4 start below the three visible rows, so their switches are hidden.
    const Place places[] = {
        {0, CHelpContextList::Enemy, 0, CRect(200, 0, 250, 24), false},
        {1, CHelpContextList::Alliance, 6, CRect(270, 32, 320, 56), false},
        {2, CHelpContextList::Silence, 12, CRect(340, 64, 390, 88), false},
        {3, CHelpContextList::Enemy, 3, CRect(200, 96, 250, 120), true},
        {4, CHelpContextList::Silence, 14, CRect(340, 128, 390, 152), true},
    };
    for (const Place& p : places) {
        CChoiceSwitch* box = list->Switch(p.row, p.column);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Id(), p.id);
        EXPECT_EQ(box->Parent(), list);
        EXPECT_EQ(box->Rect(), p.rect) << p.row << " " << p.column;
        EXPECT_EQ(box->TestFlags(VoHidden) != 0, p.hidden) << p.row << " " << p.column;
        EXPECT_EQ(box->OptionCount(), 1);
    }
    EXPECT_STREQ(list->Switch(0, CHelpContextList::Enemy)->GetText(), "Enemy help context");

    ClickSwitch(2, CHelpContextList::Silence);
    ClickSwitch(0, CHelpContextList::Enemy);
    rows.push_back({"added later"});
    list->SaveStates();
    // Saving leaves just the list's own five rows, so the one added to the vector after the list
    // was built is gone.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].enemy, 0);
    EXPECT_EQ(rows[2].silence, 1);
    EXPECT_EQ(rows[3].enemy, 1);
    EXPECT_EQ(rows[1].alliance, 1);
}

TEST_F(RelationTest, ARowIsNeverEnemyAndAllyAtOnce) {
    struct Step {
        LONG row;
        Column column;
        std::vector<DWORD> enemy, alliance, silence;
    };
    // The steps build on each other. Turning on Enemy clears Alliance in the same row and the
    // other way round, while Silence is independent. The fourth step turns Alliance off again and
    // does not bring Enemy back, so a row may be neither.
    const Step steps[] = {
        {1, CHelpContextList::Enemy, {1, 1, 0, 1, 0}, {0, 0, 0, 0, 0}, {0, 1, 0, 1, 0}},
        {0, CHelpContextList::Alliance, {0, 1, 0, 1, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 1, 0}},
        {0, CHelpContextList::Silence, {0, 1, 0, 1, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 1, 0}},
        {0, CHelpContextList::Alliance, {0, 1, 0, 1, 0}, {0, 0, 0, 0, 0}, {1, 1, 0, 1, 0}},
        {2, CHelpContextList::Alliance, {0, 1, 0, 1, 0}, {0, 0, 1, 0, 0}, {1, 1, 0, 1, 0}},
    };
    for (const Step& s : steps) {
        ClickSwitch(s.row, s.column);
        EXPECT_EQ(Values(CHelpContextList::Enemy), s.enemy) << s.row << " " << s.column;
        EXPECT_EQ(Values(CHelpContextList::Alliance), s.alliance) << s.row << " " << s.column;
        EXPECT_EQ(Values(CHelpContextList::Silence), s.silence) << s.row << " " << s.column;
    }
    // The switches' notices stay with the list.
    for (const Posted& p : host.Take())
        EXPECT_NE(p.message, TN_CHANGED);
}

TEST_F(RelationTest, ScrollingShowsTheSwitchesOfTheVisibleRows) {
    // A sibling already has the id the scroll bar would take first.
    auto* label = new CLabel(3, 500, 20, 600, 40, "", font.get(), TextRampLightGrey, 0);
    host.AddChild(label);
    list->Layout();
    EXPECT_EQ(list->ScrollBarId(), 4);
    // The bar is 24 wide and leaves a gap of 2 at the old right edge, so the list gives up 26
    // pixels: 420 becomes 394.
    EXPECT_EQ(list->Rect(), CRect(20, 20, 394, 120));
    auto* bar = dynamic_cast<CSlider*>(host.FindChild(4));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Rect(), CRect(394, 20, 418, 120));

    struct Case {
        LONG scrollTo, top;
    };
    // With five rows and three visible the top can be 0 to 2, which is why 9 ends at 2 and the
    // bar's range is 3.
    const Case cases[] = {{2, 2}, {9, 2}, {1, 1}, {-4, 0}};
    for (const Case& c : cases) {
        list->ScrollTo(c.scrollTo);
        EXPECT_EQ(list->Top(), c.top);
        EXPECT_EQ(bar->Position(), c.top);
        EXPECT_EQ(bar->Range(), 3);
        for (LONG row = 0; row < 5; ++row) {
            const bool shown = row >= c.top && row < c.top + 3;
            CChoiceSwitch* box = list->Switch(row, CHelpContextList::Alliance);
            EXPECT_EQ(box->TestFlags(VoHidden) == 0, shown) << c.scrollTo << " " << row;
            // Switches above the view keep negative positions: with the top at 2, row 0 is at -64.
            // Hiding is what keeps them from showing.
            EXPECT_EQ(box->Rect().top, (row - c.top) * 32);
        }
        EXPECT_EQ(host.Take(), (std::vector<Posted>{{TN_CHANGED, 7, LPARAM(c.top)}}));
    }
    // The bar's requests; a click on a row's name selects it; keys are not the list's.
    host.HandleMessage(TN_LINEDOWN, 4, 0);
    EXPECT_EQ(list->Top(), 1);
    host.Take();
    // The pointer is 42 pixels into the list, on the second visible row, which is row 2 while the
    // top is 1.
    Click(host, 40, 20 + 32 + 10);
    EXPECT_EQ(list->GetCurSel(), 2);
    EXPECT_EQ(host.Take().front(), (Posted{TN_CHANGED, 7, 2}));
    host.SetFocusChild(list, FALSE);
    EXPECT_EQ(Key(host, VK_DOWN), 0);
    // A second layout moves the bar and adds none.
    const size_t children = host.Children().size();
    list->Layout();
    EXPECT_EQ(host.Children().size(), children);
    // The second layout must not take the bar's 26 pixels off the width again.
    EXPECT_EQ(list->Rect().right, 394);
}

TEST_F(ControlsTest, RelationListPicture) {
    UseGameLook();
    std::vector<RelationRow> rows = {{"Aldric", 1, 0, 0}, {"Brenna", 0, 1, 1}, {"Corwin", 0, 0, 1}};
    // The list is 96 pixels high, so its three rows of 32 fit exactly.
    Host host(0, 0, 420, 112);
    auto* list = new CHelpContextList(1, CRect(10, 8, 410, 104), &rows, Font1, TextRampLightGrey,
                                      TextRampWhite, 0);
    host.AddChild(list);
    Click(host, 30, 8 + 32 + 10);
    ASSERT_EQ(list->GetCurSel(), 1);
    host.Paint();
    // A switch redrawn alone keeps the row's frame behind it.
    list->Switch(2, CHelpContextList::Enemy)->Redraw();
    // This draws over the pixels the first redraw left, so the picture also covers a switch drawn
    // on top of itself.
    list->Switch(2, CHelpContextList::Enemy)->Redraw();
    EXPECT_TRUE(LooksLike("relationlist", host.ScreenRect()));
}

} // namespace
