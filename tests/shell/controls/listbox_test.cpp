/*
 * Drives a list box through its host and checks the selection, the first visible row and the
 * notices it posts. The fixture builds a host and a list of numbered rows; keys, pointer messages
 * and scroll-bar requests then go in at the host, and Take hands back what was posted since the
 * last call. The table-driven tests build a new list for each case, so neither selection nor
 * scroll position carries over. The last test compares a painted list and slider with a stored
 * picture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/controls/listbox.h"
#include "shell/controls/slider.h"
#include "shell/label.h"
#include "tests/shell/controls/controlsfixture.h"

namespace {

using controls_test::ControlsTest;
using controls_test::Host;
using toolkit_test::Posted;

// The tests' pointer coordinates and expected notices rely on the list's corner at 100, 100 and
// its id 2. A pointer from MakeList must not be used after host.DeleteAllChildren().
class ListTest : public ControlsTest {
protected:
    // Rows of 14 pixels (the fixture's glyphs are 10 high): 5 of them fit.
    CGameListBox* MakeList(int rows, LONG scrollBarId = 0) {
        auto* list = new CGameListBox(2, 100, 100, 300, 180, font.get(), TextRampLightGrey,
                                      TextRampWhite, scrollBarId);
        for (int i = 0; i < rows; ++i)
            list->AddString(("row " + std::to_string(i)).c_str());
        host.AddChild(list);
        return list;
    }

    Host host{0, 0, 640, 480};
};

TEST_F(ListTest, RowsFitTheTrimmedRectangle) {
    CGameListBox* list = MakeList(3);
    EXPECT_EQ(list->LineHeight(), 14);
    EXPECT_EQ(list->VisibleRows(), 5);
    // The box asks for 80 pixels; five rows take 70 and 2 more are kept, so the bottom moves from
    // 180 to 172.
    EXPECT_EQ(list->Rect(), CRect(100, 100, 300, 172));
    EXPECT_TRUE(list->TestFlags(VoFocusable));
    // Row n covers y from 101 + 14n to 114 + 14n, so 115 starts row 1. The top edge still counts
    // as row 0, and 171 gives 5, one past the last visible row.
    const std::pair<LONG, LONG> rows[] = {{100, 0}, {114, 0}, {115, 1}, {170, 4}, {171, 5}};
    for (const auto& [y, row] : rows)
        EXPECT_EQ(list->RowAtY(y), row) << y;
}

TEST_F(ListTest, SelectHoldsTheRowToTheListAndScrollsItIntoView) {
    struct Case {
        std::vector<LONG> selects;
        LONG selection, top;
    };
    // The list scrolls only as far as it must. Row 25 is held to 19, which as the last of five
    // visible rows gives top 15. After 12 the top is 8: row 10 is in view and leaves it there,
    // while row 3 lies above and becomes the top. A negative row clears the selection.
    const Case cases[] = {
        {{-1}, -1, 0},     {{25}, 19, 15},    {{7}, 7, 3},        {{12, 3}, 3, 3},
        {{12, 10}, 10, 8}, {{12, -7}, -1, 0}, {{19, 15}, 15, 15}, {{0}, 0, 0},
    };
    for (const Case& c : cases) {
        CGameListBox* list = MakeList(20);
        for (LONG n : c.selects)
            list->Select(n);
        EXPECT_EQ(list->GetCurSel(), c.selection) << c.selects.back();
        EXPECT_EQ(list->Top(), c.top) << c.selects.back();
        EXPECT_EQ(host.Take().back(), (Posted{TN_CHANGED, 2, LPARAM(c.selection)}));
        host.DeleteAllChildren();
    }
    CGameListBox* empty = MakeList(0);
    empty->Select(0);
    EXPECT_EQ(empty->GetCurSel(), -1);
}

TEST_F(ListTest, PageAndLineKeys) {
    struct Case {
        std::vector<LONG> selects;
        WPARAM key;
        LONG selection, top;
    };
    // Page Down goes to the last visible row first and turns the page only from there: 2 becomes 4
    // with top 0, but 4 becomes 9 with top 5. Page Up does the same with the first visible row.
    const Case cases[] = {
        // On the last visible row, Page Down shows the next page and selects its last row.
        {{4}, VK_NEXT, 9, 5},  {{2}, VK_NEXT, 4, 0},     {{19}, VK_NEXT, 19, 15},
        {{9}, VK_PRIOR, 5, 5}, {{9, 5}, VK_PRIOR, 0, 0}, {{0}, VK_UP, 0, 0},
        {{3}, VK_UP, 2, 0},    {{4}, VK_DOWN, 5, 1},     {{19}, VK_DOWN, 19, 15},
    };
    for (const Case& c : cases) {
        CGameListBox* list = MakeList(20);
        host.SetFocusChild(list, FALSE);
        for (LONG n : c.selects)
            list->Select(n);
        host.Take();
        EXPECT_EQ(Key(host, c.key), 1);
        EXPECT_EQ(list->GetCurSel(), c.selection) << c.selects.back() << " " << c.key;
        EXPECT_EQ(list->Top(), c.top) << c.selects.back() << " " << c.key;
        // The key's own notice comes last.
        EXPECT_EQ(host.Take().back(), (Posted{TN_CHANGED, 2, LPARAM(c.selection)}));
        host.DeleteAllChildren();
    }
    // Without the focus the keys are not the list's.
    MakeList(20);
    EXPECT_EQ(Key(host, VK_DOWN), 0);
}

TEST_F(ListTest, TheMouseSelectsTheRowUnderThePointer) {
    struct Case {
        int rows;
        LONG top, y, selection;
    };
    // With the top at 10, y 130 gives (130 - 101) / 14 = 2 and so row 12. The click at 171 selects
    // row 0 but does not scroll to it.
    const Case cases[] = {
        {20, 0, 101, 0},
        {20, 0, 130, 2},
        {20, 0, 170, 4},
        {20, 10, 130, 12},
        // Below the last row: the last row; on the strip under the last visible row: the first.
        {3, 0, 160, 2},
        {20, 10, 171, 0},
        {0, 0, 130, -1},
    };
    for (const Case& c : cases) {
        CGameListBox* list = MakeList(c.rows);
        // Row top + 4 becomes the last of the five visible rows, which puts the wanted row at the
        // top.
        if (c.top)
            list->Select(c.top + 4);
        ASSERT_EQ(list->Top(), c.top);
        host.Take();
        Click(host, 150, c.y);
        EXPECT_EQ(list->GetCurSel(), c.selection) << c.rows << " " << c.y;
        EXPECT_EQ(list->Top(), c.top);
        // Both notices come even when the clicked row was selected already, as in the first case.
        EXPECT_EQ(host.Take(), (std::vector<Posted>{{TN_CHANGED, 2, LPARAM(c.selection)},
                                                    {TN_LISTBUTTONUP, 2, LPARAM(c.selection)}}))
            << c.rows << " " << c.y;
        host.DeleteAllChildren();
    }

    CGameListBox* list = MakeList(20);
    // The pointer gives the list the focus; moving with the button held selects.
    Move(host, 150, 120);
    EXPECT_EQ(host.FocusChild(), list);
    EXPECT_EQ(list->GetCurSel(), 0);
    Move(host, 150, 160, MK_LBUTTON);
    EXPECT_EQ(list->GetCurSel(), 4);
    host.Take();
    host.HandleMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(150, 160));
    EXPECT_EQ(host.Take(), (std::vector<Posted>{{TN_LISTDBLCLK, 2, 4}}));
}

TEST_F(ListTest, TheScrollBarFollowsAndIsFollowed) {
    CGameListBox* list = MakeList(20, 9);
    auto* bar = new CSlider(9, 300, 100, 324, 172);
    host.AddChild(bar);
    list->Select(12);
    // The bar shows the selection, not the top row, which is 8 here.
    EXPECT_EQ(bar->Position(), 12);
    EXPECT_EQ(bar->Range(), 20);
    struct Request {
        UINT message;
        LPARAM lParam;
        LONG selection;
    };
    // The requests build on each other. With the top at 3, the first Page Down stops at the last
    // visible row, 7; the second reaches 12 and moves the top to 8, where Page Up then lands.
    const Request requests[] = {{TN_SCROLLTO, 3, 3},  {TN_LINEDOWN, 0, 4},  {TN_LINEUP, 0, 3},
                                {TN_PAGEDOWN, 0, 7},  {TN_PAGEDOWN, 0, 12}, {TN_PAGEUP, 0, 8},
                                {TN_SCROLLTO, 99, 19}};
    for (const Request& r : requests) {
        // The bar tells its parent, which offers the notice to every child.
        EXPECT_EQ(host.HandleMessage(r.message, 9, r.lParam), 1);
        EXPECT_EQ(list->GetCurSel(), r.selection) << r.message;
        EXPECT_EQ(bar->Position(), r.selection) << r.message;
    }
    // Another sender's notice is not the list's.
    EXPECT_EQ(host.HandleMessage(TN_LINEUP, 8, 0), 0);
    EXPECT_EQ(list->GetCurSel(), 19);
}

TEST_F(ListTest, ASiblingWithTheScrollBarsIdThatIsNoSliderIsLeftAlone) {
    auto* label = new CLabel(9, 300, 100, 320, 120, "x", font.get(), TextRampLightGrey, 0);
    // The label is added before the slider with the same id, so a match by id alone is not enough
    // for the list to treat a sibling as its bar.
    host.AddChild(label);
    CGameListBox* list = MakeList(20, 9);
    host.AddChild(new CSlider(9, 330, 100, 354, 172));
    list->Select(7);
    Click(host, 150, 130);
    EXPECT_EQ(list->GetCurSel(), 5);
    EXPECT_EQ(label->Rect(), CRect(300, 100, 320, 120));
    EXPECT_EQ(label->Caption(), "x");
}

TEST_F(ListTest, RowsComeAndGoWithTheSelectionOnARow) {
    CGameListBox* list = MakeList(0);
    EXPECT_STREQ(list->GetText(0), "");
    EXPECT_EQ(list->GetCurSel(), -1);
    list->AddString("a");
    EXPECT_EQ(list->GetCurSel(), 0);
    list->DeleteString(0);
    EXPECT_EQ(list->GetCurSel(), -1);
    for (const char* row : {"a", "b", "c"})
        list->AddString(row);
    // Reading holds a row number to the ends of the list; deleting ignores one that is out of
    // range, so DeleteString(7) below removes nothing.
    const std::pair<LONG, const char*> texts[] = {
        {-3, "a"}, {0, "a"}, {1, "b"}, {2, "c"}, {99, "c"}};
    for (const auto& [n, text] : texts)
        EXPECT_STREQ(list->GetText(n), text) << n;
    list->SetCurSel(2);
    list->DeleteString(2);
    EXPECT_EQ(list->GetCurSel(), 1);
    list->DeleteString(7);
    EXPECT_EQ(list->GetCount(), 2);
}

TEST_F(ListTest, StateIsTheRows) {
    CGameListBox* list = MakeList(3);
    std::vector<std::string> rows = {"stale"};
    std::vector<std::string>* pointer = &rows;
    BYTE slot[sizeof pointer];
    // The slot holds the address of a vector, not the rows. SaveState replaces that vector's
    // contents and LoadState reads them back, so the vector must still exist at loading.
    std::memcpy(slot, &pointer, sizeof pointer);
    EXPECT_EQ(list->StateSize(), sizeof pointer);
    list->SaveState(slot);
    EXPECT_EQ(rows, (std::vector<std::string>{"row 0", "row 1", "row 2"}));
    list->SetCurSel(2);
    rows = {"one"};
    list->LoadState(slot);
    EXPECT_EQ(list->Rows(), rows);
    EXPECT_EQ(list->GetCurSel(), 0);
}

TEST_F(ControlsTest, ListBoxPicture) {
    UseGameLook();
    Host host(0, 0, 260, 124);
    auto* list = new CGameListBox(1, 10, 10, 222, 120, Font1, TextRampLightGrey, TextRampWhite, 2);
    for (const char* row : {"Aldric", "Brenna", "Corwin", "Dagny", "Eldar", "Fenwick", "Gisla"})
        list->AddString(row);
    const CRect r = list->Rect();
    host.AddChild(list);
    // The slider is placed by the list's trimmed rectangle, so both end at the same height.
    host.AddChild(new CSlider(2, r.right, r.top, r.right + 24, r.bottom));
    host.HandleMessage(TN_LAYOUT, 0, 0);
    host.SetFocusChild(list, FALSE);
    list->Select(5);
    list->Select(3);
    host.Paint();
    EXPECT_TRUE(LooksLike("listbox", host.ScreenRect()));
}

} // namespace
