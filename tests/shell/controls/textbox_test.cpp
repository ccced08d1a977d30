/*
 * Checks a box of wrapped text that scrolls by lines. Layout either shrinks the box to a text that
 * fits or narrows it, wraps the text again and adds a slider to the host as its scroll bar. From
 * then on ScrollTo, the keys, the bar's requests and the held mouse button move the top line, and
 * the bar follows. The box shares its selection with the top line, so the notices carry the top
 * line's number.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/controls/slider.h"
#include "shell/controls/textbox.h"
#include "tests/shell/controls/controlsfixture.h"

namespace {

using controls_test::ControlsTest;
using controls_test::Host;
using toolkit_test::Posted;

// Numbering the words makes the wrapped rows differ from each other, so a comparison of rows
// notices any shift.
std::string Words(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? " word" : "word") + std::to_string(i);
    return text;
}

class TextBoxTest : public ControlsTest {
protected:
    // Lines of 12 pixels (the fixture's glyphs are 10 high): 8 fit in the box.
    CTextBox* MakeBox(const std::string& text) {
        // The final 0 leaves the line height to the font, giving 12 here. The box belongs to the
        // host once it is added.
        auto* box =
            new CTextBox(6, CRect(100, 100, 300, 200), text.c_str(), font.get(), TextRampGold, 0);
        host.AddChild(box);
        return box;
    }
    // Null if no child has the id or if the one found is not a slider.
    CSlider* Bar(LONG id) const { return dynamic_cast<CSlider*>(host.FindChild(id)); }

    Host host{0, 0, 640, 480};
};

TEST_F(TextBoxTest, LayoutShrinksAFittingTextAndGivesALongOneAScrollBar) {
    struct Case {
        std::string text;
        bool takenId; // a sibling already has the first scroll-bar id
        CRect box;
        LONG barId;
    };
    // One line makes the box 12 pixels high. A long text keeps the height but gives up 26 pixels
    // of width, 24 for the bar and a gap of 2. If a sibling has the first id, the bar takes the
    // next one.
    const Case cases[] = {
        {"A short tip.", false, CRect(100, 100, 300, 112), 0},
        {Words(3), false, CRect(100, 100, 300, 112), 0},
        {Words(60), false, CRect(100, 100, 274, 200), 57123},
        {Words(60), true, CRect(100, 100, 274, 200), 57124},
    };
    for (const Case& c : cases) {
        if (c.takenId)
            host.AddChild(new CSlider(57123, 400, 100, 424, 200));
        CTextBox* box = MakeBox(c.text);
        EXPECT_EQ(box->LineHeight(), 12);
        // Counted with the box already in place, so the bar is the only child that may be added.
        const size_t siblings = host.Children().size();
        box->Layout();
        EXPECT_EQ(box->Rect(), c.box) << c.text;
        EXPECT_EQ(box->ScrollBarId(), c.barId) << c.text;
        if (c.barId) {
            CSlider* bar = Bar(c.barId);
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->Rect(), CRect(274, 100, 298, 200));
            EXPECT_EQ(box->VisibleRows(), 8);
            // Rewrapped to the narrower box.
            EXPECT_EQ(box->Rows(), font->WrapText(CRect(100, 100, 274, 200), c.text));
            // A second layout adds nothing.
            box->Layout();
            EXPECT_EQ(host.Children().size(), siblings + 1);
            EXPECT_EQ(box->Rect(), c.box);
        } else {
            EXPECT_EQ(box->VisibleRows(), box->GetCount());
            EXPECT_EQ(host.Children().size(), siblings);
        }
        host.DeleteAllChildren();
    }
}

TEST_F(TextBoxTest, ScrollingByLinesKeysTheBarAndTheHeldButton) {
    CTextBox* box = MakeBox(Words(60));
    box->Layout();
    CSlider* bar = Bar(57123);
    ASSERT_NE(bar, nullptr);
    // The top line can be 0 to last, so that the final page stays full; the bar's range is
    // therefore last + 1.
    const LONG count = box->GetCount(), last = count - box->VisibleRows();
    ASSERT_GT(last, 2);
    const std::pair<LONG, LONG> scrolls[] = {{-3, 0}, {2, 2}, {last, last}, {100, last}, {0, 0}};
    for (const auto& [n, top] : scrolls) {
        box->ScrollTo(n);
        EXPECT_EQ(box->Top(), top) << n;
        EXPECT_EQ(box->GetCurSel(), top) << n;
        EXPECT_EQ(bar->Position(), top) << n;
        EXPECT_EQ(bar->Range(), last + 1) << n;
        EXPECT_EQ(host.Take(), (std::vector<Posted>{{TN_CHANGED, 6, LPARAM(top)}})) << n;
    }

    // Holding the button on the lower half scrolls down, on the upper half up; clicks select
    // nothing.
    struct Repeat {
        WPARAM buttons;
        LONG y, top;
    };
    // The middle of the box is y 150, which still counts as the upper half. With no button held
    // the message is taken but nothing moves, and at the top another step up does nothing.
    const Repeat repeats[] = {{MK_LBUTTON, 160, 1}, {MK_LBUTTON, 190, 2}, {MK_LBUTTON, 150, 1},
                              {MK_LBUTTON, 110, 0}, {0, 190, 0},          {MK_LBUTTON, 110, 0}};
    for (const Repeat& r : repeats) {
        EXPECT_EQ(host.HandleMessage(WM_MOUSEREPEAT, r.buttons, MAKELPARAM(150, r.y)), 1);
        EXPECT_EQ(box->Top(), r.top) << r.y;
    }
    Click(host, 150, 190);
    EXPECT_EQ(box->Top(), 0);

    // The keys and the bar's requests scroll it too.
    host.SetFocusChild(box, FALSE);
    host.Take();
    EXPECT_EQ(Key(host, VK_DOWN), 1);
    // One notice comes from the scrolling and one from the key itself, both with the new top line.
    EXPECT_EQ(host.Take(), (std::vector<Posted>{{TN_CHANGED, 6, 1}, {TN_CHANGED, 6, 1}}));
    Key(host, VK_NEXT);
    // A page moves the top by one line less than the 8 visible, so a line stays in view: 1 becomes
    // 8, and then 15 if the text is long enough.
    EXPECT_EQ(box->Top(), 8);
    host.HandleMessage(TN_PAGEDOWN, 57123, 0);
    EXPECT_EQ(box->Top(), std::min<LONG>(15, last));
    host.HandleMessage(TN_SCROLLTO, 57123, 3);
    EXPECT_EQ(box->Top(), 3);
}

TEST_F(TextBoxTest, ANewTextIsShownFromATopLineThatFits) {
    CTextBox* box = MakeBox(Words(60));
    box->ScrollTo(100);
    ASSERT_GT(box->Top(), 0);
    box->SetText("Two words");
    EXPECT_EQ(box->GetCount(), 1);
    // The count of visible rows shrinks with the text, so no row past the end is asked for.
    EXPECT_EQ(box->VisibleRows(), 1);
    EXPECT_EQ(box->Top(), 0);
    EXPECT_EQ(box->GetCurSel(), 0);
    // Only the text changes: the help text stays and the box keeps its first text for layout.
    EXPECT_STREQ(box->GetText(), "");
    EXPECT_EQ(box->FullText(), Words(60));
    // The form with the edges given shows no more lines than there are.
    CTextBox few(1, 0, 0, 200, 200, "A short tip.", font.get(), TextRampGold, 0);
    EXPECT_EQ(few.VisibleRows(), 1);
    CTextBox given(1, CRect(0, 0, 200, 200), "A short tip.", font.get(), TextRampGold, 20);
    // A line height given as 20 makes this 200 / 20 = 10 rows, although the text has only one;
    // this form does not limit the count to the text.
    EXPECT_EQ(given.VisibleRows(), 10);
}

TEST_F(ControlsTest, TextBoxPicture) {
    UseGameLook();
    Host host(0, 0, 260, 76);
    auto* box = new CTextBox(1, CRect(10, 10, 250, 66),
                             "The road to the northern pass is held by raiders. Gather your "
                             "party at the inn, buy what the smith can spare, and leave before "
                             "the snow closes the valley.\r\nThe elders will pay in gold.",
                             Font1, TextRampGold, 0);
    host.AddChild(box);
    box->Layout();
    // The box's layout has just added the slider, which needs a layout of its own before it is
    // painted.
    host.HandleMessage(TN_LAYOUT, 0, 0);
    ASSERT_NE(box->ScrollBarId(), 0);
    box->ScrollTo(1);
    host.Paint();
    EXPECT_TRUE(LooksLike("textbox", host.ScreenRect()));
}

} // namespace
