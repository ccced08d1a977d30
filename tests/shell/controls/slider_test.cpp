/*
 * Checks one slider control in its two forms. A horizontal slider holds a value: it changes its
 * own position on clicks, drags and arrow keys and posts TN_CHANGED. A vertical one is a scroll
 * bar: it posts requests to its parent and waits for the list to set its position. Both need a
 * layout before they are used, which is why the tests call Layout or send TN_LAYOUT first. Tests
 * then set position and range through LoadState, send pointer messages to the host and compare the
 * notices taken from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "shell/controls/listbox.h"
#include "shell/controls/slider.h"
#include "tests/shell/controls/controlsfixture.h"

namespace {

using controls_test::ControlsTest;
using controls_test::Host;
using toolkit_test::Posted;

// The saved form is two 32-bit integers, position first. Loading it posts no notice, so a test
// that loads a state and then acts sees just the notices of the action.
void SetState(CSlider* slider, std::int32_t position, std::int32_t range) {
    const std::int32_t values[2] = {position, range};
    slider->LoadState(reinterpret_cast<const BYTE*>(values));
}

// Keeps the order of the notices, so a test can compare a sequence while ignoring other messages
// in between.
std::vector<Posted> Only(const std::vector<Posted>& notices, UINT message) {
    std::vector<Posted> out;
    for (const Posted& p : notices)
        if (p.message == message)
            out.push_back(p);
    return out;
}

TEST_F(ControlsTest, AHorizontalSliderStepsBySixteenthsOfItsRange) {
    Host host(0, 0, 640, 480);
    auto* slider = new CSlider(5, 100, 100, 300, 124);
    host.AddChild(slider);
    host.HandleMessage(TN_LAYOUT, 0, 0);
    ASSERT_TRUE(slider->TestFlags(VoFocusable));
    host.SetFocusChild(slider, FALSE);

    enum Action { LeftArrow, RightArrow, LeftKey, RightKey };
    struct Case {
        LONG range, start;
        Action action;
        LONG expected;
    };
    // A step is range / 16 in whole numbers but at least 1: range 100 steps by 6, so 50 becomes 44
    // or 56, while 10 and 15 step by 1. The result is held to 0 and the range itself, both
    // included, so 97 goes to 100. A step that changes nothing still posts its notice.
    const Case cases[] = {
        {100, 50, LeftArrow, 44}, {100, 50, RightArrow, 56}, {100, 50, LeftKey, 44},
        {100, 50, RightKey, 56},  {100, 3, LeftArrow, 0},    {100, 97, RightKey, 100},
        {10, 5, LeftArrow, 4},    {10, 5, RightKey, 6},      {10, 10, RightArrow, 10},
        {10, 0, LeftKey, 0},      {15, 7, RightArrow, 8},    {0, 0, RightArrow, 0},
    };
    for (const Case& c : cases) {
        SetState(slider, c.start, c.range);
        switch (c.action) {
        case LeftArrow:
            Click(host, 105, 110);
            break;
        case RightArrow:
            Click(host, 295, 110);
            break;
        case LeftKey:
            EXPECT_EQ(Key(host, VK_LEFT), 1);
            break;
        case RightKey:
            EXPECT_EQ(Key(host, VK_RIGHT), 1);
            break;
        }
        EXPECT_EQ(slider->Position(), c.expected) << c.range << " " << c.start << " " << c.action;
        EXPECT_EQ(host.Take(), (std::vector<Posted>{{TN_CHANGED, 5, LPARAM(c.expected)}}))
            << c.range << " " << c.start << " " << c.action;
    }
    // Other keys, and a vertical slider, leave the keys alone.
    EXPECT_EQ(Key(host, VK_UP), 0);
}

TEST_F(ControlsTest, AHorizontalSliderJumpsToAClickAndDragsItsThumb) {
    Host host(0, 0, 640, 480);
    auto* slider = new CSlider(5, 100, 100, 300, 124);
    host.AddChild(slider);
    slider->Layout();
    SetState(slider, 0, 100);
    // The track runs 148 pixels from x 126.
    struct Point {
        LONG x, position;
    };
    // The position is (x - 126) * 100 / 148, so 200 gives 74 * 100 / 148 = 50. Points off the
    // track are held to its ends.
    const Point track[] = {{0, 0}, {126, 0}, {200, 50}, {274, 100}, {639, 100}};
    for (const Point& p : track)
        EXPECT_EQ(slider->PosFromX(p.x), p.position) << p.x;

    Down(host, 200, 110);
    EXPECT_EQ(slider->Position(), 50);
    // The thumb starts 20 pixels in, after the arrow, plus an offset of 74 for position 50. That
    // is x 194, so the pointer at 200 sits 6 pixels inside it.
    EXPECT_EQ(slider->Thumb(), CRect(194, 100, 210, 124));
    EXPECT_TRUE(slider->IsDragging());
    EXPECT_EQ(host.CaptureChild(), slider);
    // The capture keeps the moves coming anywhere on the screen.
    Move(host, 274, 300, MK_LBUTTON);
    Move(host, 20, 300, MK_LBUTTON);
    Up(host, 20, 300);
    EXPECT_EQ(slider->Position(), 0);
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_EQ(host.CaptureChild(), nullptr);
    // The press and both moves post the new position; the release posts only the end of the drag.
    EXPECT_EQ(
        host.Take(),
        (std::vector<Posted>{
            {TN_CHANGED, 5, 50}, {TN_CHANGED, 5, 100}, {TN_CHANGED, 5, 0}, {TN_DRAGENDED, 5, 0}}));
}

TEST_F(ControlsTest, AScrollBarAsksItsParentToScroll) {
    Host host(0, 0, 640, 480);
    // 24 wide, 240 high: arrows of 20, the thumb 24 high moving over 176 pixels.
    auto* bar = new CSlider(9, 300, 100, 324, 340);
    host.AddChild(bar);
    host.HandleMessage(TN_LAYOUT, 0, 0);
    EXPECT_FALSE(bar->TestFlags(VoFocusable));
    struct Case {
        LONG position, y;
        std::vector<Posted> onDown;
        bool drags;
    };
    // The arrows cover y 100 to 119 and 320 to 339. A press on the track above or below the thumb
    // asks for a page, and a press on the thumb starts a drag without a request. Position 0 puts
    // the thumb at 120 to 143 and position 10, the last of 11, at 296 to 319.
    const Case cases[] = {
        {5, 110, {{TN_LINEUP, 9, 0}}, false},
        {5, 330, {{TN_LINEDOWN, 9, 0}}, false},
        // Position 5 of 11 puts the thumb 88 pixels down: rows 208 to 231.
        {5, 150, {{TN_PAGEUP, 9, 0}}, false},
        {5, 207, {{TN_PAGEUP, 9, 0}}, false},
        {5, 208, {}, true},
        {5, 231, {}, true},
        {5, 232, {{TN_PAGEDOWN, 9, 0}}, false},
        {0, 124, {}, true},
        {10, 300, {}, true},
    };
    for (const Case& c : cases) {
        SetState(bar, c.position, 11);
        Down(host, 310, c.y);
        EXPECT_EQ(host.Take(), c.onDown) << c.y;
        EXPECT_EQ(bar->IsDragging(), c.drags) << c.y;
        Up(host, 310, c.y);
        // The release posts a notice only if the press had started a drag; arrow and page presses
        // end silently.
        const std::vector<Posted> ended =
            c.drags ? std::vector<Posted>{{TN_DRAGENDED, 9, 0}} : std::vector<Posted>{};
        EXPECT_EQ(host.Take(), ended) << c.y;
        // The bar does not move itself: the list answers with SetPos.
        EXPECT_EQ(bar->Position(), c.position);
    }
}

TEST_F(ControlsTest, DraggingAScrollBarThumbEndsWhenThePointerStrays) {
    Host host(0, 0, 640, 480);
    auto* bar = new CSlider(9, 300, 100, 324, 340);
    host.AddChild(bar);
    bar->Layout();
    // At position 0 the thumb covers y 120 to 143, so the press at 130 takes hold of it.
    SetState(bar, 0, 11);
    Down(host, 310, 130);
    ASSERT_TRUE(bar->IsDragging());
    Move(host, 310, 200, MK_LBUTTON);
    // Over an arrow and off it again: the drag goes on.
    Move(host, 310, 105, MK_LBUTTON);
    // This is 21 pixels to the right of the bar, less than its width of 24, so the drag survives.
    Move(host, 345, 150, MK_LBUTTON);
    EXPECT_TRUE(bar->IsDragging());
    // More than a width below the bar: the drag ends.
    Move(host, 310, 400, MK_LBUTTON);
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_EQ(host.CaptureChild(), nullptr);
    Up(host, 310, 400);
    // The move that ends the drag still sends its request, for the last position, 10. The filter
    // leaves out the other notices of the drag.
    EXPECT_EQ(
        Only(host.Take(), TN_SCROLLTO),
        (std::vector<Posted>{
            {TN_SCROLLTO, 9, 4}, {TN_SCROLLTO, 9, 0}, {TN_SCROLLTO, 9, 1}, {TN_SCROLLTO, 9, 10}}));
}

TEST_F(ControlsTest, HoldingAScrollBarBelowItsThumbPagesDownButNeverUp) {
    Host host(0, 0, 640, 480);
    // 60 rows, 10 visible: a page moves the thumb further than its own height.
    auto* list =
        new CGameListBox(2, 10, 100, 200, 242, font.get(), TextRampLightGrey, TextRampWhite, 9);
    for (int i = 0; i < 60; ++i)
        list->AddString(("row " + std::to_string(i)).c_str());
    ASSERT_EQ(list->VisibleRows(), 10);
    auto* bar = new CSlider(9, 200, 100, 224, 340);
    host.AddChild(list);
    host.AddChild(bar);
    bar->Layout();
    list->Select(0);
    host.Take();

    // The thumb starts at y 120 to 143, above the pointer at 172. The press moves the list to row
    // 9 and the thumb's top to about 146, still above the pointer with its 24 pixels. The first
    // repeat reaches row 19 and a top of about 176, now below the pointer. Paging up from there
    // would make the bar swing back and forth for as long as the button is held.
    const LONG y = 172;
    Down(host, 210, y);
    for (int i = 0; i < 4; ++i)
        host.HandleMessage(WM_MOUSEREPEAT, MK_LBUTTON, MAKELPARAM(210, y));
    std::vector<Posted> held = host.Take();
    // Two pages down; then the thumb has passed the pointer and nothing more happens.
    EXPECT_EQ(Only(held, TN_PAGEDOWN).size(), 2u);
    EXPECT_TRUE(Only(held, TN_PAGEUP).empty());
    EXPECT_EQ(list->GetCurSel(), 19);
    EXPECT_EQ(bar->Position(), 19);
    // Released and pressed again, it pages up.
    Up(host, 210, y);
    Down(host, 210, y);
    EXPECT_EQ(Only(host.Take(), TN_PAGEUP).size(), 1u);
    // The second page left the list's top at 10, so Page Up stops at that row.
    EXPECT_EQ(list->GetCurSel(), 10);
}

// Makes a slider when it is told to, inside its handler.
class Maker : public CVisualObject {
public:
    Maker() : CVisualObject(1, 0, 0, 10, 10) {}
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Only the test's own message makes a slider; the others take the base class's path.
        if (message != 5000)
            return CVisualObject::HandleMessage(message, wParam, lParam);
        made = new CSlider(3, 100, 200, 300, 224);
        // The slider becomes a sibling of this object while the panel is still handling the
        // message. Its rectangle is relative to the panel.
        Parent()->AddChild(made);
        return 1;
    }
    // Kept only so that the test can look at the slider, which belongs to the panel's children.
    CSlider* made = nullptr;
};

TEST_F(ControlsTest, ASliderMadeInAHandlerLaysOutWhenItsLayoutMessageComesBack) {
    Host root(0, 0, 640, 480);
    auto* panel = new Host(20, 30, 600, 400);
    root.AddChild(panel);
    auto* maker = new Maker;
    panel->AddChild(maker);
    root.HandleMessage(5000, 0, 0);
    ASSERT_NE(maker->made, nullptr);
    EXPECT_FALSE(maker->made->IsLaidOut());
    // The main window hands the posted message back down the tree.
    const std::vector<Posted> posted = TakePosted();
    // Exactly one layout message is expected. Until it is handed to the root, the slider has no
    // arrows or thumb to rely on.
    ASSERT_EQ(posted, (std::vector<Posted>{{TN_LAYOUT, 0, 0}}));
    root.HandleMessage(posted[0].message, posted[0].wParam, posted[0].lParam);
    EXPECT_TRUE(maker->made->IsLaidOut());
    // The arrows are in screen coordinates: the panel stands at (20, 30), so the slider's corner
    // (100, 200) becomes (120, 230).
    EXPECT_EQ(maker->made->FirstArrow(), CRect(120, 230, 140, 254));
    EXPECT_EQ(maker->made->SecondArrow(), CRect(300, 230, 320, 254));
    EXPECT_TRUE(maker->made->TestFlags(VoFocusable));
}

TEST_F(ControlsTest, SlidersOfDegenerateSizesStayInTheirRange) {
    // Several of these have no width, no height or too little room for two arrows and a thumb, so
    // the track can be empty.
    const RECT rects[] = {{10, 10, 10, 10}, {10, 10, 34, 10}, {10, 10, 10, 34}, {10, 10, 34, 34},
                          {10, 10, 40, 30}, {10, 10, 30, 50}, {10, 10, 34, 70}, {10, 10, 20, 400}};
    for (const RECT& r : rects) {
        // Range 0 has no positions for a vertical bar and range 1 has just position 0, so nothing
        // may depend on a range with room to move.
        for (LONG range : {0, 1, 2, 10}) {
            Host host(0, 0, 640, 480);
            auto* slider = new CSlider(4, r);
            host.AddChild(slider);
            slider->Layout();
            SetState(slider, range / 2, range);
            host.SetFocusChild(slider, FALSE);
            host.Paint();
            // The grid goes past the edges of the small rectangles, so presses land both on and
            // beside the slider.
            for (LONG y = 5; y < 80; y += 7) {
                for (LONG x = 5; x < 45; x += 10) {
                    Down(host, x, y);
                    Move(host, x + 3, y + 40, MK_LBUTTON);
                    host.HandleMessage(WM_MOUSEREPEAT, MK_LBUTTON, MAKELPARAM(x, y));
                    Up(host, x, y);
                }
            }
            Key(host, VK_RIGHT);
            Key(host, VK_LEFT);
            // The two forms count differently: a horizontal slider may stand at its range, but a
            // scroll bar's last position is one less, as for a row number.
            const LONG last = slider->IsVertical() ? std::max<LONG>(range - 1, 0) : range;
            EXPECT_GE(slider->Position(), 0) << r.right - r.left << "x" << r.bottom - r.top;
            EXPECT_LE(slider->Position(), last) << r.right - r.left << "x" << r.bottom - r.top;
            // The limits hold for the values sent out as well, since a list would act on a request
            // outside its range.
            for (const Posted& p : host.Take()) {
                if (p.message == TN_SCROLLTO || p.message == TN_CHANGED) {
                    EXPECT_GE(p.lParam, 0);
                    EXPECT_LE(p.lParam, LPARAM(last));
                }
            }
        }
    }
}

TEST_F(ControlsTest, AScrollBarThumbNeverMovesUpAsThePositionRises) {
    // 20 wide: a track from 64 pixels high; shorter bars keep the thumb at the top.
    for (LONG height : {40, 50, 60, 64, 100, 400}) {
        Host host(0, 0, 640, 480);
        auto* slider = new CSlider(4, RECT{10, 10, 30, 10 + height});
        host.AddChild(slider);
        slider->Layout();
        LONG before = 0;
        for (LONG position = 0; position < 10; ++position) {
            SetState(slider, position, 10);
            const LONG offset = slider->ThumbOffset();
            EXPECT_GE(offset, before) << height << " at " << position;
            // At this width the arrows and thumb take 52 pixels, and the thumb can travel what is
            // left: 348 at a height of 400. A height of 40 leaves nothing, so the offset must be
            // 0.
            EXPECT_LE(offset, std::max<LONG>(height - 52, 0)) << height << " at " << position;
            before = offset;
        }
    }
}

TEST_F(ControlsTest, SliderStateIsPositionAndRange) {
    Host host(0, 0, 640, 480);
    auto* slider = new CSlider(4, 100, 100, 300, 124);
    host.AddChild(slider);
    slider->Layout();
    SetState(slider, 25, 50);
    // Position 25 of 50 is half the travel of 148, past an arrow of 20.
    EXPECT_EQ(slider->Thumb().left, 100 + 20 + 148 / 2);
    std::int32_t saved[2] = {0, 0};
    slider->SaveState(reinterpret_cast<BYTE*>(saved));
    EXPECT_EQ(saved[0], 25);
    EXPECT_EQ(saved[1], 50);
    EXPECT_EQ(slider->StateSize(), 8u);
    // SetPos keeps a position outside the new range out.
    slider->SetPos(60, 40);
    EXPECT_EQ(slider->Range(), 40);
    EXPECT_EQ(slider->Position(), 25);
    // A negative range does not stop a valid position from being taken.
    slider->SetPos(39, -1);
    EXPECT_EQ(slider->Position(), 39);
}

TEST_F(ControlsTest, SliderPicture) {
    Host host(0, 0, 260, 150);
    auto* bar = new CSlider(1, 10, 10, 34, 134);
    auto* value = new CSlider(2, 50, 10, 250, 34);
    auto* off = new CSlider(3, 50, 60, 250, 84);
    off->SetFlags(VoEnabled, FALSE);
    for (CSlider* s : {bar, value, off}) {
        host.AddChild(s);
        s->Layout();
    }
    // The states go in after the layout and give the three thumbs different places, the scroll
    // bar's at the middle of its travel.
    SetState(bar, 5, 11);
    SetState(value, 30, 100);
    SetState(off, 70, 100);
    // The pointer over the scroll bar's down arrow lights it.
    Move(host, 20, 125);
    host.Paint();
    EXPECT_TRUE(LooksLike("slider", host.ScreenRect()));
}

} // namespace
