/*
 * Tests the option lists: check lists and toggles, whose value has one bit per option, and radio
 * lists, whose value is the index of the chosen one. Make builds a group, Add puts it into a host
 * and gives it the focus, and Do plays the user's input through the host. The results are read
 * from the value, the cursor and the notices the host collected. Loading and saving, the capture
 * of the pointer and the drawn picture have tests of their own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/controls/choicegroup.h"
#include "tests/shell/controls/controlsfixture.h"

namespace {

using controls_test::ControlsTest;
using controls_test::Host;
using toolkit_test::Posted;

// The option pictures are 16 high: option i covers rows 100 + 16 i to 115 + 16 i.
LONG RowY(LONG row) {
    // The 5 lands inside the option: row 1 gives 121, within 116 to 131.
    return 100 + 16 * row + 5;
}

enum class Kind { Check, Toggle, Radio };

// The default box fits its options exactly: 148 is 100 plus three times 16. The three kinds share
// the id 4, which Told expects in the notices.
CChoiceGroup* Make(Kind kind, const CGameFont* font, LONG bottom = 148, int options = 3) {
    CChoiceGroup* group;
    switch (kind) {
    case Kind::Check:
        group = new CChoiceSwitch(4, 100, 100, 300, bottom, font, TextRampLightGrey);
        break;
    case Kind::Toggle:
        group = new CToggleSwitch(4, 100, 100, 300, bottom, font, TextRampGold);
        break;
    default:
        group = new CChoiceList(4, 100, 100, 300, bottom, font, TextRampLightGrey);
        break;
    }
    for (int i = 0; i < options; ++i)
        group->AddString(("option " + std::to_string(i)).c_str());
    return group;
}

// LoadState reads the value through a BYTE pointer, so what is passed must be a 32-bit integer.
// Loading sends the host no notice.
void SetValue(CChoiceGroup* group, std::int32_t value) {
    group->LoadState(reinterpret_cast<const BYTE*>(&value));
}

// What the user does: a click or a double click on a row, a key, or Space.
struct Act {
    enum { ClickRow, DoubleClickRow, Key, Space } what;
    LONG arg = 0;
};
constexpr Act kDown{Act::Key, VK_DOWN};
constexpr Act kUp{Act::Key, VK_UP};
constexpr Act kSpace{Act::Space};
Act ClickOn(LONG row) {
    return {Act::ClickRow, row};
}

class ChoiceTest : public ControlsTest {
protected:
    CChoiceGroup* Add(CChoiceGroup* group) {
        host.AddChild(group);
        host.SetFocusChild(group, FALSE);
        return group;
    }
    void Do(const Act& act) {
        switch (act.what) {
        case Act::ClickRow:
            Click(host, 150, RowY(act.arg));
            break;
        case Act::DoubleClickRow:
            // The group gets a whole click, then the double click message in place of a second
            // press, then the release.
            Click(host, 150, RowY(act.arg));
            host.HandleMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(150, RowY(act.arg)));
            Up(host, 150, RowY(act.arg));
            break;
        case Act::Key:
            Key(host, WPARAM(act.arg));
            break;
        case Act::Space:
            // Space goes in as a character, unlike the arrows, which go in as keys.
            Char(host, VK_SPACE);
            break;
        }
    }
    // The values the parent was told of.
    std::vector<LPARAM> Told() {
        std::vector<LPARAM> values;
        // The loop over the cases relies on Take leaving the host without notices, so that each
        // case sees its own. wParam is the id of the group and lParam its new value.
        for (const Posted& p : host.Take()) {
            EXPECT_EQ(p.message, TN_CHANGED);
            EXPECT_EQ(p.wParam, 4u);
            values.push_back(p.lParam);
        }
        return values;
    }

    Host host{0, 0, 640, 480};
};

struct Case {
    const char* name;
    Kind kind;
    int options;
    std::vector<Act> acts;
    DWORD value;
    LONG cursor;
    std::vector<LPARAM> told;
};

TEST_F(ChoiceTest, ClicksAndKeys) {
    // In check lists option 1 is worth 2 and option 2 is worth 4. The toggle case clicks option 1
    // for 2, moves up and ticks option 0 for 3, and tells both values. In a radio list 2 is the
    // third option; the arrows choose it at once but tell nothing until Space. A double click
    // flips a check option on both presses, so it tells 4 and then 0, while the radio list tells 1
    // once.
    const Case cases[] = {
        {"check: a click flips", Kind::Check, 3, {ClickOn(1)}, 2, 1, {2}},
        {"check: two clicks", Kind::Check, 3, {ClickOn(1), ClickOn(1)}, 0, 1, {2, 0}},
        {"check: a double click flips twice",
         Kind::Check,
         3,
         {{Act::DoubleClickRow, 2}},
         0,
         2,
         {4, 0}},
        {"check: the keys move the cursor only", Kind::Check, 3, {kDown, kDown}, 0, 2, {}},
        {"check: Space ticks", Kind::Check, 3, {kDown, kDown, kSpace}, 4, 2, {4}},
        {"check: Up stops at the first", Kind::Check, 3, {kUp, kSpace}, 1, 0, {1}},
        {"check: Down stops at the last", Kind::Check, 3, {kDown, kDown, kDown, kSpace}, 4, 2, {4}},
        {"check: one option is a switch",
         Kind::Check,
         1,
         {ClickOn(0), kSpace, kSpace},
         1,
         0,
         {1, 0, 1}},
        {"toggle: as a check list", Kind::Toggle, 2, {ClickOn(1), kUp, kSpace}, 3, 0, {2, 3}},
        {"radio: a click chooses", Kind::Radio, 3, {ClickOn(2)}, 2, 2, {2}},
        {"radio: the keys choose without a notice",
         Kind::Radio,
         3,
         {kDown, kDown, kDown},
         2,
         2,
         {}},
        {"radio: then Space tells", Kind::Radio, 3, {kDown, kDown, kSpace}, 2, 2, {2}},
        {"radio: Up stops at the first", Kind::Radio, 3, {kUp}, 0, 0, {}},
        {"radio: a double click chooses once",
         Kind::Radio,
         3,
         {{Act::DoubleClickRow, 1}},
         1,
         1,
         {1}},
    };
    for (const Case& c : cases) {
        CChoiceGroup* group = Add(Make(c.kind, font.get(), 148, c.options));
        for (const Act& act : c.acts)
            Do(act);
        EXPECT_EQ(group->Value(), c.value) << c.name;
        EXPECT_EQ(group->Cursor(), c.cursor) << c.name;
        EXPECT_EQ(Told(), c.told) << c.name;
        host.DeleteAllChildren();
    }
}

// A dialog sets a switch by loading its value and reads it by saving it.
TEST_F(ChoiceTest, AToggleLoadedOnSavesOnUntilThePlayerChangesIt) {
    CChoiceGroup* toggle = Add(Make(Kind::Toggle, font.get(), 148, 1));
    SetValue(toggle, 1);
    auto saved = [toggle] {
        // Starts at -1, so a save that wrote nothing would not pass for 0 or 1.
        std::int32_t value = -1;
        toggle->SaveState(reinterpret_cast<BYTE*>(&value));
        return value;
    };
    EXPECT_TRUE(static_cast<CToggleSwitch*>(toggle)->IsTicked(0));
    EXPECT_EQ(saved(), 1);
    EXPECT_EQ(saved(), 1);
    EXPECT_TRUE(Told().empty());
    Do(ClickOn(0));
    EXPECT_EQ(saved(), 0);
    EXPECT_EQ(Told(), std::vector<LPARAM>{0});
}

TEST_F(ChoiceTest, TheKeysOfAOneOptionSwitchAreNotTaken) {
    CChoiceGroup* group = Add(Make(Kind::Check, font.get(), 148, 1));
    // A return of 0 means the key was not taken: with one option the cursor has nowhere to go.
    EXPECT_EQ(Key(host, VK_DOWN), 0);
    EXPECT_EQ(Key(host, VK_UP), 0);
    EXPECT_EQ(Char(host, 'x'), 0);
    EXPECT_EQ(Char(host, VK_SPACE), 1);
    EXPECT_EQ(group->Value(), 1u);
}

TEST_F(ChoiceTest, ARadioListLoadedWithAValueShowsItAndPutsTheCursorThere) {
    CChoiceGroup* radio = Add(Make(Kind::Radio, font.get()));
    SetValue(radio, 2);
    EXPECT_EQ(radio->Value(), 2u);
    EXPECT_EQ(radio->Cursor(), 2);
    // Space on the option already chosen leaves the value at 2 but still tells the host.
    Char(host, VK_SPACE);
    EXPECT_EQ(Told(), std::vector<LPARAM>{2});
    std::int32_t saved = 0;
    radio->SaveState(reinterpret_cast<BYTE*>(&saved));
    EXPECT_EQ(saved, 2);
    EXPECT_EQ(radio->StateSize(), 4u);
    // A check list loads its value alone.
    CChoiceGroup* check = Add(Make(Kind::Check, font.get()));
    // Value 5 ticks options 0 and 2, and the cursor stays at 0, where loading a radio list would
    // have moved it.
    SetValue(check, 5);
    EXPECT_EQ(check->Value(), 5u);
    EXPECT_EQ(check->Cursor(), 0);
}

TEST_F(ChoiceTest, ClicksOutsideTheOptionsChangeNothing) {
    for (Kind kind : {Kind::Check, Kind::Toggle, Kind::Radio}) {
        // Three options in a box with room for six.
        CChoiceGroup* group = Add(Make(kind, font.get(), 196));
        SetValue(group, 1);
        // Rows 3 and 5 lie in the box, whose bottom of 196 leaves room for six times 16, but below
        // the last option.
        for (LONG row : {3, 5}) {
            Click(host, 150, RowY(row));
            Move(host, 150, RowY(row), MK_LBUTTON);
        }
        EXPECT_EQ(group->Value(), 1u) << int(kind);
        EXPECT_TRUE(Told().empty()) << int(kind);
        host.DeleteAllChildren();
    }
    // A check list has bits for 32 options: the ones after them take no clicks.
    CChoiceGroup* many = Add(Make(Kind::Check, font.get(), 100 + 40 * 16, 40));
    // Row 31 is the top bit, 0x80000000. Shifting a 32-bit value by 32 or more is undefined in
    // C++, so the rows after it must be turned away before a bit is made from them. The single
    // notice shows that they tell nothing either.
    Click(host, 150, RowY(31));
    EXPECT_EQ(many->Value(), 0x80000000u);
    for (LONG row : {32, 35, 39})
        Click(host, 150, RowY(row));
    EXPECT_EQ(many->Value(), 0x80000000u);
    EXPECT_EQ(Told(), std::vector<LPARAM>{LPARAM(0x80000000u)});
}

TEST_F(ChoiceTest, HiddenAndDisabledListsTakeNoClicks) {
    for (Kind kind : {Kind::Check, Kind::Toggle, Kind::Radio}) {
        for (DWORD flag : {VoEnabled, VoHidden}) {
            CChoiceGroup* group = Add(Make(kind, font.get()));
            // VoEnabled is cleared and VoHidden is set, so each pass shuts out clicks in one of
            // the two ways.
            group->SetFlags(flag, flag == VoHidden);
            Click(host, 150, RowY(1));
            Move(host, 150, RowY(1), MK_LBUTTON);
            EXPECT_EQ(group->Value(), 0u) << int(kind) << " " << flag;
            EXPECT_TRUE(Told().empty());
            host.DeleteAllChildren();
        }
    }
}

TEST_F(ChoiceTest, ThePointerBringsTheFocusAndTheCaptureFollowsIt) {
    // This object holds the focus before each case, so finding it on the group shows that the
    // pointer move brought it there.
    auto* other = new CVisualObject(9, 0, 0, 50, 50);
    other->SetFlags(VoFocusable, TRUE);
    host.AddChild(other);
    host.SetFocusChild(other, FALSE);
    struct Case {
        Kind kind;
        LONG x;
        bool captured;
    };
    // Check lists keep the pointer over their shadow too.
    const Case cases[] = {{Kind::Check, 150, true},  {Kind::Check, 302, true},
                          {Kind::Check, 305, false}, {Kind::Toggle, 303, true},
                          {Kind::Radio, 150, true},  {Kind::Radio, 300, false}};
    for (const Case& c : cases) {
        CChoiceGroup* group = Make(c.kind, font.get());
        host.AddChild(group);
        Move(host, 150, 110);
        EXPECT_EQ(host.FocusChild(), group);
        ASSERT_EQ(host.CaptureChild(), group);
        Move(host, c.x, 110);
        EXPECT_EQ(bool(group->IsCaptured()), c.captured) << int(c.kind) << " " << c.x;
        EXPECT_EQ(host.CaptureChild() == group, c.captured) << int(c.kind) << " " << c.x;
        host.DeleteChild(group);
        host.SetFocusChild(other, FALSE);
    }
}

TEST_F(ControlsTest, ChoiceListsPicture) {
    UseGameLook();
    Host host(0, 0, 300, 200);
    auto* check = new CChoiceSwitch(1, 10, 10, 140, 58, Font1, TextRampLightGrey);
    auto* toggle = new CToggleSwitch(2, 10, 70, 140, 102, Font1, TextRampGold);
    auto* radio = new CChoiceList(3, 160, 10, 290, 58, Font1, TextRampLightGrey);
    auto* off = new CChoiceSwitch(4, 160, 70, 290, 86, Font1, TextRampLightGrey);
    for (const char* o : {"Shadows", "Lighting", "Animation"}) {
        check->AddString(o);
        radio->AddString(o);
    }
    toggle->AddString("Show tips");
    toggle->AddString("Auto-cast");
    off->AddString("Modem");
    // 5 ticks Shadows and Animation, 1 ticks Show tips and Modem, and in the radio list 1 chooses
    // Lighting.
    SetValue(check, 5);
    SetValue(toggle, 1);
    SetValue(radio, 1);
    SetValue(off, 1);
    off->SetFlags(VoEnabled, FALSE);
    for (CChoiceGroup* g : std::vector<CChoiceGroup*>{check, toggle, radio, off})
        host.AddChild(g);
    host.SetFocusChild(radio, FALSE);
    // The pointer rests on the toggle's second option.
    MoveCursor(30, 92);
    // The pointer at y = 92 is within rows 86 to 101 of the toggle's second option, and it has to
    // be there before painting to count in the picture.
    host.Paint();
    EXPECT_TRUE(LooksLike("choicelists", host.ScreenRect()));
}

} // namespace
