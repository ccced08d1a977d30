#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/label.h"
#include "shell/panel.h"
#include "shell/textbutton.h"
#include "tests/shell/toolkitfixture.h"

namespace {

using toolkit_test::Box;
using toolkit_test::kBlank;
using toolkit_test::Posted;
using toolkit_test::ToolkitTest;

constexpr WPARAM kEnter = 13;

// A control that takes the focus and ignores every key.
class Field : public CVisualObject {
public:
    Field(LONG id, LONG l, LONG t, LONG r, LONG b) : CVisualObject(id, l, t, r, b) {
        SetFlags(VoFocusable, TRUE);
    }
};

LONG Glyph(char c) {
    return LONG(BYTE(c)) - 32;
}

TEST(HotKey, TakenFromTheMarkedCharacterOfTheCaption) {
    struct Case {
        const char* caption;
        char fallback;
        char expected;
    };
    const Case cases[] = {
        {"~Save", 'x', 's'}, {"E~xit", 'q', 'x'}, {"~~Save", 'x', 'x'}, {"A~~B~c", 'x', 'c'},
        {"a~~~b", 'x', 'b'}, {"Open", 'o', 'o'},  {"Open", 'O', 'O'},   {"abc~", 'x', 'x'},
        {"~", 'q', 'q'},     {"~~", 'q', 'q'},    {"", 'q', 'q'},       {"~1st", 0, '1'},
        {"x~~", 'q', 'q'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTextButton::HotKeyFromCaption(c.caption, c.fallback), c.expected) << c.caption;
    EXPECT_EQ(CTextButton::HotKeyFromCaption(nullptr, 'z'), 'z');
    CTextButton button(1, 0, 0, 10, 10, "~Load", nullptr, 0, 1200, 'q');
    EXPECT_EQ(button.HotKey(), 'l');
    EXPECT_TRUE(button.TestFlags(VoFocusable));
}

TEST_F(ToolkitTest, HotKeysFireEnabledButtonsOnly) {
    CVisualObject root(0, 0, 0, 640, 480);
    root.AddChild(new CTextButton(1, 10, 10, 90, 34, "~Save", font.get(), 0, 1200, 0));
    root.AddChild(new CTextButton(2, 10, 40, 90, 64, "Load", font.get(), 0, 1201, 'l'));
    auto* off = new CTextButton(3, 10, 70, 90, 94, "~Quit", font.get(), 0, 1202, 0);
    off->SetFlags(VoEnabled, FALSE);
    root.AddChild(off);

    EXPECT_EQ(root.HandleMessage(WM_CHAR, 's', 0), 1);
    EXPECT_EQ(root.HandleMessage(WM_CHAR, 'l', 0), 1);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{1200, 0, 0}, {1201, 0, 0}}));
    // A capital does not match; a disabled button ignores its key.
    EXPECT_EQ(root.HandleMessage(WM_CHAR, 'S', 0), 0);
    EXPECT_EQ(root.HandleMessage(WM_CHAR, 'q', 0), 0);
    EXPECT_TRUE(TakePosted().empty());

    // Cyrillic: the caption's marked letter is lower-cased in the DOS code page and the typed
    // character is converted to it.
    CodePageSetting = 1;
    root.AddChild(new CTextButton(4, 10, 100, 90, 124, "~\x80xx", font.get(), 0, 1203, 0));
    EXPECT_EQ(static_cast<BYTE>(static_cast<CTextButton*>(root.FindChild(4))->HotKey()), 0xA0);
    EXPECT_EQ(root.HandleMessage(WM_CHAR, 0xE0, 0), 1);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{1203, 0, 0}}));

    // Without a parent nothing fires.
    CTextButton alone(5, 0, 0, 10, 10, "~Go", font.get(), 0, 1204, 0);
    EXPECT_EQ(alone.OnChar('g'), 0);
    EXPECT_EQ(alone.OnKeyDown(kEnter), 0);
    EXPECT_TRUE(TakePosted().empty());
}

TEST_F(ToolkitTest, EnterFiresTheFocusedButtonOrElseTheFirstEnabledOne) {
    CVisualObject root(0, 0, 0, 640, 480);
    auto* dialog = new CDialogBase(1, 70, 90, 570, 390);
    root.AddChild(dialog);
    auto* field = new Field(1, 20, 20, 200, 40);
    auto* off = new CTextButton(2, 20, 60, 100, 84, "~Off", font.get(), 0, 1300, 0);
    off->SetFlags(VoEnabled, FALSE);
    auto* ok = new CTextButton(3, 120, 60, 200, 84, "~OK", font.get(), 0, CMD_OK, 0);
    auto* other = new CTextButton(4, 220, 60, 300, 84, "O~ther", font.get(), 0, 1302, 0);
    dialog->AddChild(field);
    dialog->AddChild(off);
    dialog->AddChild(ok);
    dialog->AddChild(other);
    dialog->Activate();
    ASSERT_EQ(dialog->FocusChild(), field);

    // The field ignores Enter, so the first enabled button takes it.
    EXPECT_EQ(root.HandleMessage(WM_KEYDOWN, kEnter, 0), 1);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{CMD_OK, 0, 0}}));
    dialog->SetFocusChild(other, FALSE);
    EXPECT_EQ(root.HandleMessage(WM_KEYDOWN, kEnter, 0), 1);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{1302, 0, 0}}));
    // The main window hands OK back down the tree: the dialog ends.
    EXPECT_EQ(root.HandleMessage(CMD_OK, 0, 0), 1);
    EXPECT_FALSE(dialog->IsActive());
    EXPECT_EQ(dialog->Result(), CMD_OK);
    EXPECT_EQ(TakePosted(),
              (std::vector<Posted>{{CMD_DIALOGDONE, reinterpret_cast<WPARAM>(dialog), 0}}));
}

TEST_F(ToolkitTest, ClickLightPressAndCancel) {
    CVisualObject root(0, 0, 0, 640, 480);
    auto* other = new Field(9, 300, 100, 400, 130);
    auto* button = new CTextButton(1, 100, 100, 200, 130, "~Go", font.get(), 0, 1200, 0);
    root.AddChild(other);
    root.AddChild(button);
    root.SetFocusChild(other, FALSE);

    // The pointer comes over the button: focus, capture and light.
    MoveCursor(150, 115);
    root.HandleMessage(WM_MOUSEMOVE, 0, MAKELPARAM(150, 115));
    EXPECT_TRUE(button->IsLit());
    EXPECT_EQ(root.FocusChild(), button);
    EXPECT_EQ(root.CaptureChild(), button);

    // Pressed, dragged off and released outside: no command.
    EXPECT_EQ(root.HandleMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 115)), 1);
    EXPECT_TRUE(button->IsPressed());
    EXPECT_EQ(clicks, std::vector<int>{2});
    MoveCursor(500, 300);
    root.HandleMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(500, 300));
    EXPECT_FALSE(button->IsLit());
    EXPECT_EQ(root.CaptureChild(), button) << "a pressed button keeps the capture";
    EXPECT_EQ(root.HandleMessage(WM_LBUTTONUP, 0, MAKELPARAM(500, 300)), 1);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(root.CaptureChild(), nullptr);
    EXPECT_FALSE(button->TestFlags(VoCapture));
    EXPECT_TRUE(TakePosted().empty());

    // A whole click inside.
    MoveCursor(120, 110);
    root.HandleMessage(WM_MOUSEMOVE, 0, MAKELPARAM(120, 110));
    root.HandleMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, 110));
    root.HandleMessage(WM_LBUTTONUP, 0, MAKELPARAM(121, 111));
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{1200, 0, 0}}));
    // The button-up gives the capture back; the next move over the button takes it again, so
    // the button goes dark when the pointer leaves.
    EXPECT_TRUE(button->IsLit());
    EXPECT_EQ(root.CaptureChild(), nullptr);
    root.HandleMessage(WM_MOUSEMOVE, 0, MAKELPARAM(122, 112));
    EXPECT_EQ(root.CaptureChild(), button);
    root.HandleMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_FALSE(button->IsLit());
    EXPECT_EQ(root.CaptureChild(), nullptr);
    // A button-up without a press is not a click.
    EXPECT_EQ(root.HandleMessage(WM_LBUTTONUP, 0, MAKELPARAM(120, 110)), 0);
    EXPECT_TRUE(TakePosted().empty());
}

TEST_F(ToolkitTest, ClickSoundByCommand) {
    CVisualObject root(0, 0, 0, 640, 480);
    const UINT commands[] = {CMD_OK, CMD_CLOSETIPS, CMD_CANCEL, 1200};
    LONG x = 0;
    for (UINT command : commands) {
        auto* b = new CTextButton(1, x, 0, x + 50, 20, "", font.get(), 0, command, 0);
        root.AddChild(b);
        b->OnLButtonDown(0, x + 5, 5);
        b->OnLButtonUp(0, x + 5, 5);
        x += 60;
    }
    EXPECT_EQ(clicks, (std::vector<int>{4, 1, 2, 2}));
    EXPECT_EQ(ButtonClickEffect(CMD_OK), 4);
}

TEST_F(ToolkitTest, DisabledButtonIgnoresEverythingAndDrawsShaded) {
    CVisualObject root(0, 0, 0, 640, 480);
    auto* button = new CTextButton(1, 100, 100, 200, 130, "~Go", font.get(), 0, 1200, 0);
    button->SetFlags(VoEnabled, FALSE);
    root.AddChild(button);

    EXPECT_EQ(root.HandleMessage(WM_MOUSEMOVE, 0, MAKELPARAM(150, 115)), 0);
    EXPECT_FALSE(button->IsLit());
    EXPECT_EQ(root.CaptureChild(), nullptr);
    EXPECT_EQ(root.FocusChild(), nullptr);
    EXPECT_EQ(root.HandleMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 115)), 0);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(root.HandleMessage(WM_KEYDOWN, kEnter, 0), 0);
    EXPECT_EQ(root.HandleMessage(WM_CHAR, 'g', 0), 0);
    EXPECT_TRUE(TakePosted().empty());
    EXPECT_TRUE(clicks.empty());

    button->Redraw();
    // Inside, away from the caption and the frame, the screen is shaded; outside it is not.
    EXPECT_EQ(Back(105, 105), Shaded(kBlank, 3));
    EXPECT_EQ(Back(199, 129), Shaded(kBlank, 3));
    EXPECT_EQ(Back(200, 129), kBlank);
    EXPECT_EQ(Back(99, 105), kBlank);
    // Even focused, a disabled button's caption is in the normal ramp, shaded.
    button->SetFocus(TRUE);
    Fill(kBlank);
    button->Redraw();
    EXPECT_EQ(Find(Shaded(TextRampGold[15], 3), CRect(100, 100, 200, 130)).count, 0);
    EXPECT_GT(Find(Shaded(TextRampLightGrey[15], 3), CRect(100, 100, 200, 130)).count, 0);
}

// The frame pixels of a button at (100, 100)-(180, 124): light top and left edges, dark right
// and bottom edges two pixels thick, cut corners.
class ButtonFrame : public ToolkitTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override { Open(GetParam()); }
};

TEST_P(ButtonFrame, ColoursAndShapeInBothPixelFormats) {
    // RGB(41, 69, 63) and RGB(7, 12, 9), each channel cut to its mask.
    const WORD bright = GetParam() ? 0x1507 : 0x2A27;
    const WORD deep = GetParam() ? 0x0021 : 0x0061;
    constexpr LONG l = 100, t = 100, r = 179, b = 123;

    auto expected = [&](LONG x, LONG y, WORD light, WORD dark) -> WORD {
        if ((x == r - 2 && y == b - 2) || (x == r && y >= t + 2 && y <= b - 2) ||
            (x == r - 1 && y >= t + 1 && y <= b - 1) || (y == b && x >= l + 2 && x <= r - 2) ||
            (y == b - 1 && x >= l + 1 && x <= r - 1))
            return dark;
        if ((y == t && x >= l + 2 && x <= r - 2) || (x == l && y >= t + 2 && y <= b - 2) ||
            (x == l + 1 && y == t + 1))
            return light;
        return kBlank;
    };
    auto check = [&](WORD light, WORD dark, const char* what) {
        int wrong = 0;
        for (LONG y = t - 2; y <= b + 2; ++y)
            for (LONG x = l - 2; x <= r + 2; ++x)
                if (Back(x, y) != expected(x, y, light, dark) && ++wrong < 5)
                    ADD_FAILURE() << what << " at " << x << "," << y << ": " << Back(x, y);
        EXPECT_EQ(wrong, 0) << what;
    };

    CVisualObject root(0, 0, 0, 640, 480);
    auto* button = new CTextButton(1, l, t, r + 1, b + 1, "", font.get(), 0, 1200, 0);
    root.AddChild(button);
    MoveCursor(140, 110);
    button->Redraw();
    check(bright, deep, "raised");

    // Pressed with the pointer on it: sunken, the colours swapped.
    button->OnLButtonDown(0, 140, 110);
    Fill(kBlank);
    button->Redraw();
    check(deep, bright, "sunken");
    // Pressed with the pointer away: raised again.
    MoveCursor(300, 300);
    Fill(kBlank);
    button->Redraw();
    check(bright, deep, "pressed, pointer away");
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, ButtonFrame, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rgb555" : "Rgb565"; });

TEST_F(ToolkitTest, CaptionColourAndShadowFollowTheState) {
    ASSERT_NE(TextRampGold[15], TextRampLightGrey[15]);
    ASSERT_NE(TextRampGold[15], TextRampOrange[15]);
    const CRect area(100, 100, 200, 130);
    CVisualObject root(0, 0, 0, 640, 480);
    auto* standard = new CTextButton(1, area, "M", font.get(), 0, 1200, 0);
    root.AddChild(standard);
    auto count = [&](const WORD* ramp) {
        Fill(kBlank);
        standard->Redraw();
        return Find(ramp[15], area).count;
    };
    EXPECT_GT(count(TextRampLightGrey), 0);
    EXPECT_EQ(Find(TextRampGold[15], area).count, 0);
    standard->SetFocus(TRUE);
    EXPECT_GT(count(TextRampGold), 0);
    standard->SetFocus(FALSE);
    EXPECT_GT(count(TextRampLightGrey), 0);

    // The caption is centred: l + 1 + width / 2 with width and height taken inside the frame.
    const Box text = Find(TextRampLightGrey[15], area);
    const LONG w = toolkit_test::GlyphWidth(Glyph('M'));
    EXPECT_EQ(text.left, 100 + 1 + 99 / 2 - (w + toolkit_test::kSpacing) / 2);
    EXPECT_EQ(text.top, 100 + 29 / 2 - toolkit_test::kLineHeight / 2);
    // The shadow lies 2 pixels off when raised, 4 when sunken.
    const Box raised = Find(ShadowRamp[15], area);
    EXPECT_EQ(raised.right - text.right, 2);
    EXPECT_EQ(raised.bottom - text.bottom, 2);
    MoveCursor(150, 115);
    standard->OnLButtonDown(0, 150, 115);
    Fill(kBlank);
    standard->Redraw();
    const Box sunken = Find(ShadowRamp[15], area);
    EXPECT_EQ(sunken.right - Find(TextRampLightGrey[15], area).right, 4);
    EXPECT_EQ(sunken.bottom - Find(TextRampLightGrey[15], area).bottom, 4);

    standard->SetPressed(FALSE);
    EXPECT_EQ(root.CaptureChild(), nullptr);

    // The alternate style: gold at rest, orange when lit.
    auto* alternate = new CTextButton(2, 300, 100, 400, 130, "M", font.get(), 1, 1201, 0);
    root.AddChild(alternate);
    Fill(kBlank);
    alternate->Redraw();
    EXPECT_GT(Find(TextRampGold[15], CRect(300, 100, 400, 130)).count, 0);
    MoveCursor(350, 115);
    root.HandleMessage(WM_MOUSEMOVE, 0, MAKELPARAM(350, 115));
    EXPECT_GT(Find(TextRampOrange[15], CRect(300, 100, 400, 130)).count, 0);
    EXPECT_EQ(Find(TextRampGold[15], CRect(300, 100, 400, 130)).count, 0);
}

TEST_F(ToolkitTest, MenuButtonPostsItsChoice) {
    CVisualObject root(0, 0, 0, 640, 480);
    auto* save = new CMenuButton(1, CRect(40, 40, 200, 70), "Save", font.get(), 0, 1050, 'S');
    auto* quit = new CMenuButton(2, CRect(40, 70, 200, 100), "~Quit", font.get(), 0, 16, 'W');
    root.AddChild(save);
    root.AddChild(quit);
    root.SetFocusChild(save, FALSE);

    // A capital hot key given at construction matches in either case; Enter as a character
    // chooses the first enabled menu button; key-down messages do nothing.
    EXPECT_EQ(root.HandleMessage(WM_CHAR, 's', 0), 1);
    EXPECT_EQ(root.HandleMessage(WM_CHAR, 'S', 0), 1);
    EXPECT_EQ(root.HandleMessage(WM_CHAR, 'Q', 0), 1);
    EXPECT_EQ(root.HandleMessage(WM_CHAR, 'w', 0), 0);
    EXPECT_EQ(root.HandleMessage(WM_CHAR, kEnter, 0), 1);
    EXPECT_EQ(root.HandleMessage(WM_KEYDOWN, kEnter, 0), 0);
    root.HandleMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 80));
    root.HandleMessage(WM_LBUTTONUP, 0, MAKELPARAM(50, 80));
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{CMD_MENUCHOICE, 1050, 0},
                                                 {CMD_MENUCHOICE, 1050, 0},
                                                 {CMD_MENUCHOICE, 16, 0},
                                                 {CMD_MENUCHOICE, 1050, 0},
                                                 {CMD_MENUCHOICE, 16, 0}}));
    EXPECT_EQ(CMenuButton(3, "Load", font.get(), 0, 1048, 'L').Rect().IsRectNull(), true);
}

TEST_F(ToolkitTest, LabelAlignment) {
    struct Case {
        DWORD align;
        LONG left, top;
    };
    // "AB" is 6 + 2 + 7 + 2 = 17 pixels wide (its pixels 15), 10 high, in a 200 x 40 label.
    const LONG width = font->GetTextWidth("AB");
    ASSERT_EQ(width, 17);
    const Case cases[] = {
        {0, 100, 200},
        {TextRight, 300 - 17, 200},
        {TextCentre, 200 - 17 / 2, 200},
        {TextBottom, 100, 240 - 10},
        {TextVCentre, 100, 220 - 5},
        {TextCentre | TextVCentre, 200 - 17 / 2, 220 - 5},
    };
    CVisualObject root(0, 0, 0, 640, 480);
    for (const Case& c : cases) {
        auto* label = new CLabel(1, 100, 200, 300, 240, "AB", font.get(), TextRampWhite, c.align);
        root.AddChild(label);
        Fill(kBlank);
        label->Redraw();
        const Box text = Find(TextRampWhite[15], CRect(0, 0, 640, 480));
        EXPECT_EQ(text.left, c.left) << c.align;
        EXPECT_EQ(text.top, c.top) << c.align;
        EXPECT_EQ(text.right, c.left + 15) << c.align;
        EXPECT_EQ(text.bottom, c.top + 10) << c.align;
        // One pixel of shadow below and to the right.
        const Box shadow = Find(ShadowRamp[15], CRect(0, 0, 640, 480));
        EXPECT_EQ(shadow.right, text.right + 1) << c.align;
        EXPECT_EQ(shadow.bottom, text.bottom + 1) << c.align;
        root.DeleteChild(label);
    }
    // Without a parent a label draws nothing.
    CLabel alone(1, 100, 200, 300, 240, "AB", font.get(), TextRampWhite, 0);
    Fill(kBlank);
    alone.Redraw();
    EXPECT_EQ(Find(TextRampWhite[15], CRect(0, 0, 640, 480)).count, 0);
}

TEST_F(ToolkitTest, LabelLightsUpWhileItsControlHasTheFocus) {
    // The panel's picture is the background the label redraws under itself.
    CBmp64k picture(640, 480);
    const WORD paper = PixelFormat.MakePixel(200, 180, 140);
    for (LONG i = 0; i < 640 * 480; ++i)
        picture.Pixels()[i] = paper;
    CVisualObject root(0, 0, 0, 640, 480);
    auto* panel = new CPanel(1, 0, 0, 640, 480, &picture);
    root.AddChild(panel);
    auto* label = new CLabel(1, 20, 20, 200, 40, "Name", font.get(), TextRampLightGrey, 0);
    auto* field = new Field(2, 20, 40, 200, 60);
    auto* other = new Field(3, 20, 80, 200, 100);
    panel->AddChild(label);
    panel->AddChild(field);
    panel->AddChild(other);
    field->SetLinkedControl(label);
    const CRect area(20, 20, 200, 40);

    panel->SetFocusChild(field, TRUE);
    EXPECT_EQ(label->Colour(), TextRampGold);
    // The label redrew itself: its background and gold text; nothing outside it was touched.
    EXPECT_GT(Find(TextRampGold[15], area).count, 0);
    EXPECT_EQ(Find(TextRampLightGrey[15], area).count, 0);
    EXPECT_EQ(Back(199, 39), paper);
    EXPECT_EQ(Back(200, 39), kBlank);
    EXPECT_EQ(Back(20, 40), kBlank);

    panel->SetFocusChild(other, TRUE);
    EXPECT_EQ(label->Colour(), TextRampLightGrey);
    EXPECT_EQ(Find(TextRampGold[15], area).count, 0);
    EXPECT_GT(Find(TextRampLightGrey[15], area).count, 0);
    // Tab moves the focus back: the label lights up again.
    panel->HandleMessage(WM_KEYDOWN, 9, 0);
    EXPECT_EQ(panel->FocusChild(), field);
    EXPECT_EQ(label->Colour(), TextRampGold);
}

} // namespace
