#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shell/controls/editfield.h"
#include "shell/passdue.h"
#include "shell/textbutton.h"
#include "tests/shell/controls/controlsfixture.h"

namespace {

using controls_test::ControlsTest;
using controls_test::Host;
using toolkit_test::Posted;

// A key (with or without Shift) or, when typed is set, a character.
struct Stroke {
    WPARAM key;
    bool shift = false;
    char typed = 0;
};
constexpr bool kShift = true;

Stroke Typed(char c) {
    return {0, false, c};
}

class EditFieldTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        field = new CEditField(7, 100, 50, 300, 74, font.get(), TextRampLightGrey);
        host.AddChild(field);
        host.SetFocusChild(field, FALSE);
    }
    // The text, with the caret at `caret` and no selection.
    void Start(const char* text, LONG caret) {
        field->SetContents("");
        field->SetContents(text);
        Key(host, VK_HOME);
        for (LONG i = 0; i < caret; ++i)
            Key(host, VK_RIGHT);
        host.Take();
    }
    LRESULT Play(const Stroke& s) {
        ShiftDown = s.shift ? 1 : 0;
        const LRESULT result = s.typed ? Char(host, BYTE(s.typed)) : Key(host, s.key);
        ShiftDown = 0;
        return result;
    }

    Host host{0, 0, 640, 480};
    CEditField* field = nullptr;
};

TEST_F(EditFieldTest, KeysMoveTheCaretAndTheSelection) {
    const Stroke left{VK_LEFT, kShift}, right{VK_RIGHT, kShift};
    struct Case {
        const char* name;
        LONG caret;
        std::vector<Stroke> keys;
        LONG selStart, selEnd, expectedCaret;
    };
    const Case cases[] = {
        {"Shift+Left three times", 5, {left, left, left}, 2, 5, 2},
        {"then Shift+Right", 5, {left, left, left, right}, 3, 5, 3},
        {"then Right alone", 5, {left, left, left, right, {VK_RIGHT}}, 3, 3, 4},
        {"Shift+Right twice", 2, {right, right}, 2, 4, 4},
        {"Shift+Home", 5, {{VK_HOME, kShift}}, 0, 5, 0},
        {"Shift+End", 3, {{VK_END, kShift}}, 3, 8, 8},
        {"Shift+Home after a selection forward", 2, {right, right, {VK_HOME, kShift}}, 0, 2, 0},
        {"Shift+End after a selection backward", 5, {left, left, {VK_END, kShift}}, 5, 8, 8},
        {"Home alone", 5, {left, {VK_HOME}}, 4, 4, 0},
        {"End alone", 2, {right, {VK_END}}, 2, 2, 8},
        {"Left at the start", 0, {{VK_LEFT}}, 0, 0, 0},
        {"Right at the end", 8, {{VK_RIGHT}}, 0, 0, 8},
    };
    for (const Case& c : cases) {
        Start("abcdefgh", c.caret);
        for (const Stroke& s : c.keys)
            Play(s);
        EXPECT_EQ(field->SelStart(), c.selStart) << c.name;
        EXPECT_EQ(field->SelEnd(), c.selEnd) << c.name;
        EXPECT_EQ(field->Caret(), c.expectedCaret) << c.name;
        // Every key, taken or not, tells the parent (a key the field leaves is offered to it
        // again with the other controls).
        const std::vector<Posted> told = host.Take();
        EXPECT_GE(told.size(), c.keys.size()) << c.name;
        for (const Posted& p : told)
            EXPECT_EQ(p, (Posted{TN_CHANGED, 7, 0})) << c.name;
    }
}

TEST_F(EditFieldTest, EditsKeepTheSelectionInsideTheText) {
    const Stroke left{VK_LEFT, kShift}, right{VK_RIGHT, kShift}, back{VK_BACK}, del{VK_DELETE};
    struct Case {
        const char* name;
        LONG caret;
        std::vector<Stroke> strokes;
        const char* text;
        LONG selStart, selEnd, expectedCaret;
        LRESULT lastResult;
    };
    const Case cases[] = {
        {"Backspace ignores the selection", 5, {left, left, back}, "abdefgh", 3, 5, 2, 1},
        {"Backspace at the start", 0, {back}, "abcdefgh", 0, 0, 0, 0},
        // The selection would reach past the shortened text; the next edit stays inside it.
        {"Backspace at the end of a selection", 5, {{VK_END, kShift}, back}, "abcdefg", 5, 7, 7, 1},
        {"then a typed character", 5, {{VK_END, kShift}, back, Typed('X')}, "abcdeX", 5, 5, 6, 1},
        {"then Delete", 5, {{VK_END, kShift}, back, del}, "abcde", 5, 5, 5, 1},
        {"Delete with a selection", 2, {right, right, right, del}, "abfgh", 2, 2, 2, 1},
        {"Delete at the end", 8, {del}, "abcdefgh", 0, 0, 8, 1},
        {"a typed character replaces the selection",
         1,
         {right, right, Typed('Z')},
         "aZdefgh",
         1,
         1,
         2,
         1},
    };
    for (const Case& c : cases) {
        Start("abcdefgh", c.caret);
        LRESULT result = 0;
        for (const Stroke& s : c.strokes)
            result = Play(s);
        EXPECT_EQ(field->Contents(), c.text) << c.name;
        EXPECT_EQ(field->SelStart(), c.selStart) << c.name;
        EXPECT_EQ(field->SelEnd(), c.selEnd) << c.name;
        EXPECT_EQ(field->Caret(), c.expectedCaret) << c.name;
        EXPECT_EQ(result, c.lastResult) << c.name;
    }
}

TEST_F(EditFieldTest, AFullFieldDropsTheCharacterAndStillNotifies) {
    field->SetRect(100, 50, 140, 74);
    // The longest run of "a" that stays 8 pixels narrower than the field.
    size_t fits = 0;
    while (font->GetTextWidth(std::string(fits + 1, 'a')) + 8 < 40)
        ++fits;
    ASSERT_GT(fits, 0u);
    for (size_t i = 0; i < fits + 3; ++i)
        EXPECT_EQ(Char(host, 'a'), 1);
    EXPECT_EQ(field->Contents(), std::string(fits, 'a'));
    EXPECT_EQ(field->Caret(), LONG(fits));
    EXPECT_EQ(host.Take(), std::vector<Posted>(fits + 3, Posted{TN_CHANGED, 7, 0}));

    // Typed characters are kept in the game's code page.
    CodePageSetting = 1;
    Start("", 0);
    Char(host, 0xE0);
    EXPECT_EQ(field->Contents(), std::string(1, ToCodePage866(char(0xE0))));
}

TEST_F(ControlsTest, ALetterTypedOnAButtonGoesToTheFirstEnabledField) {
    Host host(0, 0, 640, 480);
    auto* button = new CTextButton(1, 10, 10, 90, 34, "~Go", font.get(), 0, 1200, 0);
    auto* off = new CEditField(2, 10, 40, 200, 64, font.get(), TextRampLightGrey);
    off->SetFlags(VoEnabled, FALSE);
    auto* first = new CEditField(3, 10, 70, 200, 94, font.get(), TextRampLightGrey);
    auto* second = new CEditField(4, 10, 100, 200, 124, font.get(), TextRampLightGrey);
    for (CVisualObject* c : std::vector<CVisualObject*>{button, off, first, second})
        host.AddChild(c);
    host.SetFocusChild(button, FALSE);

    // Not a letter or digit: the focus stays, nothing takes the character.
    EXPECT_EQ(Char(host, '!'), 0);
    EXPECT_EQ(host.FocusChild(), button);
    EXPECT_EQ(Char(host, 'x'), 1);
    EXPECT_EQ(host.FocusChild(), first);
    EXPECT_EQ(first->Contents(), "x");
    EXPECT_TRUE(second->Contents().empty());
    EXPECT_FALSE(off->TestFlags(VoFocus));
    // The button's hot key now reaches the field with the focus first.
    EXPECT_EQ(Char(host, 'g'), 1);
    EXPECT_EQ(first->Contents(), "xg");
    EXPECT_TRUE(TakePosted().empty());
}

TEST_F(EditFieldTest, TheCaretBlinksOnTheIdlePassAndInputShowsIt) {
    Start("abc", 3);
    ASSERT_TRUE(field->CaretShown());
    struct Step {
        DWORD after;
        BOOL shown;
    };
    // 500 ms without input change the phase.
    const Step steps[] = {{400, TRUE}, {101, FALSE}, {499, FALSE}, {2, TRUE}, {501, FALSE}};
    for (const Step& s : steps) {
        now += s.after;
        // Every control sees the idle pass: the field does not take it.
        EXPECT_EQ(host.HandleMessage(WM_IDLEPASS, 0, 0), 0);
        EXPECT_EQ(field->CaretShown(), s.shown) << s.after;
    }
    Key(host, VK_LEFT);
    EXPECT_TRUE(field->CaretShown());
    now += 400;
    host.HandleMessage(WM_IDLEPASS, 0, 0);
    EXPECT_TRUE(field->CaretShown());
}

// The idle loop may sleep long where nothing else steps (a paused battle): at each idle pass
// the field asks for the pass of its caret's next blink, and a disabled field asks nothing.
TEST_F(EditFieldTest, TheCaretAsksForThePassOfItsNextBlink) {
    Start("abc", 3);
    const struct {
        DWORD after;
        DWORD left; // to the pass asked for
    } steps[] = {{400, 101}, {101, 501}, {250, 251}, {251, 501}};
    for (const auto& s : steps) {
        now += s.after;
        ClearPassAsks();
        host.HandleMessage(WM_IDLEPASS, 0, 0);
        EXPECT_EQ(PassAskedWithin(now, 1000), s.left) << s.after;
    }
    field->SetFlags(VoEnabled, FALSE);
    ClearPassAsks();
    host.HandleMessage(WM_IDLEPASS, 0, 0);
    EXPECT_EQ(PassAskedWithin(now, 1000), 1000u);
}

TEST_F(EditFieldTest, TheMousePlacesTheCaretAndDragsASelection) {
    Start("abcdefgh", 0);
    // The fixture's glyphs advance a, b, c, d, e by 5, 6, 7, 8 and 9 pixels: the caret goes
    // before the first character whose end (+ 4) is not left of the pointer.
    const std::pair<LONG, LONG> caretAt[] = {{0, 0},   {109, 0}, {110, 1}, {115, 1},
                                             {116, 2}, {122, 2}, {123, 3}, {400, 8}};
    for (const auto& [x, caret] : caretAt)
        EXPECT_EQ(field->CaretFromX(x), caret) << x;

    Click(host, 110, 60);
    EXPECT_EQ(field->Caret(), 1);
    Move(host, 131, 60, MK_LBUTTON);
    EXPECT_EQ(field->SelStart(), 1);
    EXPECT_EQ(field->SelEnd(), 4);
    EXPECT_EQ(field->Caret(), 4);
    Move(host, 122, 60, MK_LBUTTON);
    EXPECT_EQ(field->SelStart(), 1);
    EXPECT_EQ(field->SelEnd(), 2);
    // Dragging back past where the drag began selects from there to the pointer.
    Move(host, 109, 60, MK_LBUTTON);
    EXPECT_EQ(field->SelStart(), 0);
    EXPECT_EQ(field->SelEnd(), 1);
    EXPECT_EQ(field->Caret(), 0);
    Move(host, 123, 60, MK_LBUTTON);
    EXPECT_EQ(field->SelStart(), 1);
    EXPECT_EQ(field->SelEnd(), 3);
    // Moving without the button changes nothing; a click collapses the selection.
    Move(host, 290, 60);
    EXPECT_EQ(field->SelEnd(), 3);
    Click(host, 290, 60);
    EXPECT_EQ(field->Caret(), 8);
    EXPECT_EQ(field->SelStart(), field->SelEnd());
}

TEST_F(EditFieldTest, StateIsTheText) {
    Start("abcdef", 6);
    // The slot holds a pointer to the caller's buffer.
    char buffer[32] = "zzzzzzzzzzzzzzzzzzzz";
    char* pointer = buffer;
    BYTE slot[sizeof pointer];
    std::memcpy(slot, &pointer, sizeof pointer);
    EXPECT_EQ(field->StateSize(), sizeof pointer);
    field->SaveState(slot);
    EXPECT_STREQ(buffer, "abcdef");
    // A shorter text keeps the caret inside it.
    std::strcpy(buffer, "xy");
    field->LoadState(slot);
    EXPECT_EQ(field->Contents(), "xy");
    EXPECT_EQ(field->Caret(), 2);
    Char(host, 'z');
    EXPECT_EQ(field->Contents(), "xyz");
}

// The callers read the text into buffers of 100 bytes: a longer text (set by loading, or typed
// into a wide field in a narrow font) is cut to 99 characters and the zero, never written past.
TEST_F(EditFieldTest, TheSavedTextIsBoundedByTheCallersBuffer) {
    const std::string longText(150, 'w');
    const char* source = longText.c_str();
    field->LoadState(reinterpret_cast<const BYTE*>(&source));
    ASSERT_EQ(field->Contents(), longText);
    // A heap buffer of exactly the size: the address sanitizer sees any byte past it.
    ASSERT_EQ(CEditField::StateBufferSize, 100u);
    auto buffer = std::make_unique<char[]>(CEditField::StateBufferSize);
    char* pointer = buffer.get();
    field->SaveState(reinterpret_cast<BYTE*>(&pointer));
    EXPECT_EQ(std::string(buffer.get()), longText.substr(0, 99));
    // A text that fits comes whole.
    field->SetContents("short");
    field->SaveState(reinterpret_cast<BYTE*>(&pointer));
    EXPECT_STREQ(buffer.get(), "short");
}

TEST_F(ControlsTest, EditFieldPicture) {
    UseGameLook();
    Host host(0, 0, 240, 76);
    auto* focused = new CEditField(1, 10, 10, 230, 34, Font1, TextRampLightGrey);
    auto* other = new CEditField(2, 10, 42, 230, 66, Font1, TextRampLightGrey);
    host.AddChild(focused);
    host.AddChild(other);
    host.SetFocusChild(focused, FALSE);
    for (const char* c = "Aldric the Bold"; *c; ++c)
        Char(host, BYTE(*c));
    ShiftDown = 1;
    for (int i = 0; i < 4; ++i)
        Key(host, VK_LEFT);
    ShiftDown = 0;
    other->SetContents("Selene");
    host.Paint();
    EXPECT_TRUE(LooksLike("editfield", host.ScreenRect()));
}

} // namespace
