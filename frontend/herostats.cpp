/*
 * Draws and runs the working parts of the hero creation screen: the statistics with their point
 * pool, the full statistics sheet, the three command buttons and the skill column. The panels
 * share the screen object they were built with: they ask it for the hero's unit and whether it is
 * shown, and send changes back through StoreStatistics. A change of statistic sends the chosen
 * skill along, and a click on a skill stores the statistics again. Pictures are loaded and freed
 * by separate calls, so drawing and hit tests check for them first. Mouse positions arrive in
 * screen coordinates and each panel converts them itself.
 */
#include "frontend/herostats.h"

#include <cstdio>

#include "battle/clientunit.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/herocreate.h"
#include "frontend/screensound.h"
#include "host/levelscale.h"
#include "platform/clock.h"
#include "platform/winmsg.h"
#include "shell/controls/uisound.h"
#include "shell/toolkitmsg.h"

namespace {

// --- The statistics panel

// Main text lines: the statistics' names, their tooltips and the pool's.
constexpr int kNameLine = 15;
constexpr int kNameTipLine = 155;
constexpr int kPoolTipLine = 273;
constexpr const char* kButtonDir = "graphics\\interface\\chrgen\\buttons\\";
// Indexed by a button's look, as are the minus files below: Draw uses the look directly as the
// index into the loaded pictures, so this order must follow the values of the Look constants.
const char* const kPlusFiles[5] = {"plon", "ploff", "pnlon", "pnloff", "pdisable"};
const char* const kMinusFiles[5] = {"mlon", "mloff", "mnlon", "mnloff", "mdisable"};
// Panel coordinates: the name areas' left and first top and their step, the rows' first top
// and step, the value box, the plus and the minus button, the pool box.
constexpr LONG kNameLeft = 16;
constexpr LONG kNameTop = 57;
// The names step by 33 and the button rows by 32, so the two drift apart: row 2 has its name at 57
// + 66 = 123 and its buttons at 54 + 64 = 118.
constexpr LONG kNameStep = 33;
constexpr LONG kRowTop = 54;
constexpr LONG kRowStep = 32;
constexpr LONG kRowHeight = 20;
constexpr LONG kPartLeft[3] = {82, 107, 132};
constexpr LONG kPartWidth = 20;
const RECT kPoolBox = {46, 181, 123, 203};

// --- The button bar

constexpr int kCaptionLines[CHeroCreateButtonBar::Buttons] = {238, 239, 260};
// Measured from the corner of the parent screen, not of the bar. Entry 0 is OK, 1 resets and 2
// cancels; the captions, the pictures and the sounds counted from SoundOk follow the same order.
const RECT kBarButtons[CHeroCreateButtonBar::Buttons] = {
    {484, 44, 624, 90}, {484, 91, 624, 137}, {484, 138, 624, 184}};

// --- The skill panel

struct SkillSlot {
    const char* folder;
    RECT rect; // screen coordinates
    int mask;
    const char* sound;
};
// The index is the slot number: it picks the tooltip line and, plus one, is the skill handed to
// StoreStatistics. The rectangles only place the pictures and may overlap (sword ends at 140, axe
// starts at 126); the mask value decides which slot is hit.
const SkillSlot kFighterSlots[CSkillPanel::Slots] = {
    {"fighter\\sword", {248, 93, 388, 140}, 255, "SFX\\ChrGen\\Skill\\FSword.wav"},
    {"fighter\\axe", {252, 126, 384, 183}, 191, "SFX\\ChrGen\\Skill\\FAxe.wav"},
    {"fighter\\Mace", {248, 182, 388, 228}, 152, "SFX\\ChrGen\\Skill\\FClub.wav"},
    {"fighter\\Pike", {244, 225, 392, 253}, 127, "SFX\\ChrGen\\Skill\\FPike.wav"},
    {"fighter\\Bow", {248, 250, 388, 290}, 102, "SFX\\ChrGen\\Skill\\FBow.wav"},
};
// The same mask values as the fighter's stand for other slots here: 127 is slot 3 in the fighter
// table and slot 0 in this one, so a mask must be read with the table of its own class.
const SkillSlot kMageSlots[CSkillPanel::Slots] = {
    {"mag\\fire", {360, 150, 404, 202}, 127, "SFX\\ChrGen\\Skill\\MFire.wav"},
    {"mag\\water", {232, 165, 280, 201}, 102, "SFX\\ChrGen\\Skill\\MWater.wav"},
    {"mag\\air", {292, 98, 340, 136}, 255, "SFX\\ChrGen\\Skill\\MAir.wav"},
    {"mag\\earth", {300, 228, 348, 266}, 152, "SFX\\ChrGen\\Skill\\MEarth.wav"},
    {"mag\\astral", {296, 158, 344, 203}, 191, "SFX\\ChrGen\\Skill\\MAstral.wav"},
};
constexpr const char* kChrgenDir = "graphics\\interface\\chrgen\\";
constexpr int kFighterTipLine = 171;
constexpr int kMageTipLine = 176;
// The edge strips beside the column: 16 wide, 238 and 242 high.
constexpr LONG kStripWidth = 16;
// The upper and lower strips together cover the full screen height, 238 + 242 = 480; the lower
// ones are drawn at the upper height.
constexpr LONG kUpperHeight = 238;
constexpr LONG kLowerHeight = 242;
constexpr DWORD kAttractRest = 500;
constexpr DWORD kAttractStep = CSkillPanel::AttractStep;

// Any non-zero mage picks the mage table. The slot is not checked, so callers must keep it from 0
// to Slots - 1.
const SkillSlot& SlotOf(int mage, int slot) {
    return (mage ? kMageSlots : kFighterSlots)[slot];
}

// The result is never null, so a null picture pointer in these panels means not loaded yet or
// already freed.
std::unique_ptr<CBmp64k> Picture(const std::string& name) {
    return std::make_unique<CBmp64k>(name.c_str());
}

const WORD* Gold() {
    return FontPaletteGold ? FontPaletteGold->Table() : nullptr;
}
const WORD* Yellow() {
    return FontPaletteYellow ? FontPaletteYellow->Table() : nullptr;
}

// The sign is always written, plus included, and the separators are put in afterwards.
std::string Signed(int value) {
    char text[32];
    std::snprintf(text, sizeof text, "%+d", value);
    std::string s = text;
    InsertThousandsSeparators(s);
    return s;
}

// Draws nothing for a null picture, which lets callers pass a slot's picture without testing
// whether there is one for its state.
void DrawTopLeft(const CBmp64k* picture, LONG x, LONG y, LONG width, LONG height) {
    if (picture)
        picture->DrawRect(x, y, 0, 0, width, height);
}

} // namespace

// The price of going from v to v + 1. It equals the refund for lowering v + 1: 20 to 21 costs
// LevelScale(21) - LevelScale(20), and lowering 21 gives exactly that back, so points are neither
// gained nor lost by going up and down.
int StatRaiseCost(int v) {
    return LevelScale(v + 1) - LevelScale(v);
}

int StatLowerRefund(int v) {
    return LevelScale(v) - LevelScale(v - 1);
}

// --- CStatPointsPanel

CStatPointsPanel::CStatPointsPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                                   CHeroCreateScreen* screen)
    : CVisualObject(id, left, top, right, bottom), m_screen(screen) {
    for (int i = 0; i < Rows; ++i) {
        m_names[size_t(i)] = TextLine(kNameLine + i);
        for (int part = 0; part < 3; ++part) {
            const LONG top = kRowTop + kRowStep * i;
            m_buttons[size_t(i)][size_t(part)] =
                CRect(kPartLeft[part], top, kPartLeft[part] + kPartWidth, top + kRowHeight);
        }
    }
    // Only starting looks, until UpdateButtons works them out from the pool and the values.
    m_plusLook.fill(LookDisabled);
    m_minusLook.fill(LookNormal);
}

CStatPointsPanel::~CStatPointsPanel() = default;

void CStatPointsPanel::LoadPictures() {
    FreePictures();
    m_background = Picture("main\\graphics\\chrgen\\leftup.bmp");
    for (size_t i = 0; i < 5; ++i) {
        m_plus[i] = Picture(std::string(kButtonDir) + kPlusFiles[i] + ".bmp");
        m_minus[i] = Picture(std::string(kButtonDir) + kMinusFiles[i] + ".bmp");
    }
    // The names are read again: the texts may have come after the panel was built.
    for (int i = 0; i < Rows; ++i)
        m_names[size_t(i)] = TextLine(kNameLine + i);
    m_plusLook.fill(LookDisabled);
    m_minusLook.fill(LookNormal);
}

void CStatPointsPanel::FreePictures() {
    m_background.reset();
    for (auto& picture : m_plus)
        picture.reset();
    for (auto& picture : m_minus)
        picture.reset();
}

// Fills the rows in the order of their name lines. Without a unit the old values stay, and the
// pool is not touched in either case.
void CStatPointsPanel::LoadStatistics() {
    const CUnit* unit = m_screen ? m_screen->HeroUnit() : nullptr;
    if (!unit)
        return;
    m_values = {unit->body, unit->reaction, unit->mind, unit->spirit};
}

// Takes both as given, without checking limits. The buttons' looks are left as they were until
// UpdateButtons next runs.
void CStatPointsPanel::SetValues(const std::array<int, Rows>& values, int pool) {
    m_values = values;
    m_pool = pool;
}

// The area is as wide as the name's text, so it depends on the font; without Font4 it is empty and
// the name shows no tooltip. Unlike the button rectangles, the result is in screen coordinates.
CRect CStatPointsPanel::NameArea(int row) const {
    const LONG width = Font4 ? Font4->GetTextWidth(m_names[size_t(row)].c_str()) : 0;
    const LONG height = Font4 ? Font4->LineHeight() : 0;
    const LONG top = kNameTop + kNameStep * row;
    return ToScreen(CRect(m_rect.left + kNameLeft, m_rect.top + top,
                          m_rect.left + kNameLeft + width, m_rect.top + top + height));
}

POINT CStatPointsPanel::ToPanel(LONG x, LONG y) const {
    const CRect r = ScreenRect();
    return {x - r.left, y - r.top};
}

// Returns row * 256 + part, or -1 when no box is hit. Panel point (110, 120) lies in row 2 (118 to
// 137) and part 1 (107 to 126), giving 513; callers get these back with 513 / 256 = 2 and 513 %
// 256 = 1. The 5 pixels between the boxes of a row hit nothing.
int CStatPointsPanel::HitTest(LONG x, LONG y) const {
    const POINT p = ToPanel(x, y);
    for (int row = 0; row < Rows; ++row)
        for (int part = 0; part < 3; ++part)
            if (m_buttons[size_t(row)][size_t(part)].PtInRect(CPoint(p)))
                return row * 256 + part;
    return -1;
}

// Works out every button's look afresh, so a button the pointer has left goes back to normal by
// itself. The hit is returned even when its button is disabled; Raise and Lower test the limits
// again.
int CStatPointsPanel::UpdateButtons(WPARAM keyFlags, LONG x, LONG y) {
    const int hit = HitTest(x, y);
    const int hitRow = hit < 0 ? -1 : hit / 256;
    const int hitPart = hit < 0 ? -1 : hit % 256;
    const bool held = (keyFlags & MK_LBUTTON) != 0;
    for (int row = 0; row < Rows; ++row) {
        const int v = m_values[size_t(row)];
        // Disabled comes before pointed and pressed: a plus that the pool cannot pay for, or whose
        // statistic is at its maximum, does not light under the pointer.
        int plus = LookNormal;
        if (m_pool < StatRaiseCost(v) || v >= MaxStatistic)
            plus = LookDisabled;
        else if (row == hitRow && hitPart == PartPlus)
            plus = held ? LookPressed : LookPointed;
        int minus = LookNormal;
        if (v <= MinStatistic)
            minus = LookDisabled;
        else if (row == hitRow && hitPart == PartMinus)
            minus = held ? LookPressed : LookPointed;
        m_plusLook[size_t(row)] = plus;
        m_minusLook[size_t(row)] = minus;
    }
    return hit;
}

// Called after the values and the pool are updated, since the screen stores the statistics from
// here. The skill number counts from 1, and 0 is sent when there is no skill panel.
void CStatPointsPanel::Changed() {
    if (!m_screen)
        return;
    const CSkillPanel* skills = m_screen->Skills();
    m_screen->StoreStatistics(skills ? skills->selected + 1 : 0);
    m_screen->PlaySound(CHeroCreateScreen::SoundStep, true);
}

// Returns 1 only when the statistic changed. A refused raise leaves the value and pool alone,
// stores nothing and plays no sound.
int CStatPointsPanel::Raise(int row) {
    if (row < 0 || row >= Rows)
        return 0;
    int& v = m_values[size_t(row)];
    // Taken before v changes, because the price belongs to the old value; the test against it
    // keeps a raise from taking the pool below zero.
    const int cost = StatRaiseCost(v);
    if (m_pool < cost || v >= MaxStatistic)
        return 0;
    ++v;
    m_pool -= cost;
    Changed();
    return 1;
}

int CStatPointsPanel::Lower(int row) {
    if (row < 0 || row >= Rows)
        return 0;
    int& v = m_values[size_t(row)];
    // Also read from the old value: after the decrement it would give the refund of the next step
    // down.
    const int refund = StatLowerRefund(v);
    if (v <= MinStatistic)
        return 0;
    --v;
    m_pool += refund;
    Changed();
    return 1;
}

// The pointer is tested in two coordinate systems: names on the screen, the pool and buttons
// within the panel. Texts made here are kept in m_tooltip so that the returned pointer stays valid
// after the return; the next text made replaces them.
const char* CStatPointsPanel::GetText() const {
    if (!m_screen || !m_screen->IsShown())
        return nullptr;
    const LONG x = MousePointer.X(), y = MousePointer.Y();
    const POINT p = ToPanel(x, y);
    const CRect pool(kPoolBox);
    for (int row = 0; row < Rows; ++row) {
        const int v = m_values[size_t(row)];
        const auto& buttons = m_buttons[size_t(row)];
        if (NameArea(row).PtInRect(CPoint(x, y)))
            return TextLine(kNameTipLine + row);
        if (pool.PtInRect(CPoint(p)))
            return TextLine(kPoolTipLine);
        if (buttons[PartValue].PtInRect(CPoint(p))) {
            char text[128];
            std::snprintf(text, sizeof text, "%s = %d", m_names[size_t(row)].c_str(), v);
            m_tooltip = text;
            return m_tooltip.c_str();
        }
        if (buttons[PartPlus].PtInRect(CPoint(p))) {
            // Shown as the change to the pool, so raising has a minus and lowering a plus. The
            // figure appears even when the button is disabled.
            m_tooltip = Signed(-StatRaiseCost(v));
            return m_tooltip.c_str();
        }
        if (buttons[PartMinus].PtInRect(CPoint(p))) {
            m_tooltip = Signed(StatLowerRefund(v));
            return m_tooltip.c_str();
        }
    }
    return nullptr;
}

void CStatPointsPanel::Draw() {
    // Tested before the lock, so that an early return cannot leave the back buffer locked.
    if (!m_screen || !m_screen->IsShown() || !m_background)
        return;
    const CRect r = ScreenRect();
    LockBackBuffer();
    m_background->DrawOwn(r.left, r.top, 0, 0, FALSE);
    for (int row = 0; row < Rows; ++row) {
        const auto& buttons = m_buttons[size_t(row)];
        if (Font4) {
            const std::string value = std::to_string(m_values[size_t(row)]);
            Font4->DrawTextShadow(r.left + buttons[PartValue].left + 2,
                                  r.top + buttons[PartValue].top + 4, value.c_str(), 0, Gold(), 1);
        }
        if (const CBmp64k* plus = m_plus[size_t(m_plusLook[size_t(row)])].get())
            plus->DrawOwn(r.left + buttons[PartPlus].left, r.top + buttons[PartPlus].top, 0, 0,
                          FALSE);
        if (const CBmp64k* minus = m_minus[size_t(m_minusLook[size_t(row)])].get())
            minus->DrawOwn(r.left + buttons[PartMinus].left, r.top + buttons[PartMinus].top, 0, 0,
                           FALSE);
    }
    if (Font4) {
        std::string pool = std::to_string(m_pool);
        InsertThousandsSeparators(pool);
        // Centred on the pool box: (46 + 123) / 2 = 84 across, and (181 + 203) / 2 + 2 = 194 down
        // from the panel's corner.
        Font4->DrawText(r.left + (kPoolBox.left + kPoolBox.right) / 2,
                        r.top + (kPoolBox.top + kPoolBox.bottom) / 2 + 2, pool.c_str(),
                        TextCentre | TextVCentre, Gold());
    }
    UnlockBackBuffer();
}

LRESULT CStatPointsPanel::OnMouseMove(WPARAM flags, LONG x, LONG y) {
    UpdateButtons(flags, x, y);
    return 0;
}

// Each repeat with the left button held counts as another press, so holding a plus or minus keeps
// stepping until the pool or a limit stops it.
LRESULT CStatPointsPanel::OnMouseRepeat(WPARAM flags, LONG x, LONG y) {
    if (!(flags & MK_LBUTTON))
        return 0;
    OnLButtonDown(flags, x, y);
    return 1;
}

LRESULT CStatPointsPanel::OnLButtonDown(WPARAM flags, LONG x, LONG y) {
    // The left button is added to the flags so the button looks pressed even when the caller's
    // flags lack it. The looks are set before the step is made, from the values as they were.
    const int hit = UpdateButtons(flags | MK_LBUTTON, x, y);
    if (hit >= 0 && hit % 256 == PartPlus)
        Raise(hit / 256);
    else if (hit >= 0 && hit % 256 == PartMinus)
        Lower(hit / 256);
    return 1;
}

LRESULT CStatPointsPanel::OnLButtonUp(WPARAM flags, LONG x, LONG y) {
    UpdateButtons(flags, x, y);
    return 1;
}

// Windows sends a double click in place of the second press, so without this every other click of
// a fast series would be lost.
LRESULT CStatPointsPanel::OnLButtonDblClk(WPARAM flags, LONG x, LONG y) {
    return OnLButtonDown(flags, x, y);
}

// --- CFullStatsPanel

CFullStatsPanel::CFullStatsPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                                 CHeroCreateScreen* screen)
    : CVisualObject(id, left, top, right, bottom), m_screen(screen) {}

CFullStatsPanel::~CFullStatsPanel() = default;

void CFullStatsPanel::LoadPicture() {
    m_sheet = Picture("graphics\\Interface\\chrgen\\FullStatsL.bmp");
}

void CFullStatsPanel::FreePicture() {
    m_sheet.reset();
}

void CFullStatsPanel::Draw() {
    const CRect r = ScreenRect();
    LockBackBuffer();
    if (m_sheet)
        m_sheet->DrawOwn(r.left, r.top, 0, 0, FALSE);
    // The text is laid out 12 pixels to the right of the panel; GetText takes off the same 12 from
    // the pointer's x, and the two must change together.
    if (const CUnit* unit = m_screen ? m_screen->HeroUnit() : nullptr)
        unit->FormatDamageText(CRect(r.left + 12, r.top, r.right + 12, r.bottom));
    UnlockBackBuffer();
}

const char* CFullStatsPanel::GetText() const {
    // A unit is found only through the screen, so once it is known to exist m_screen can be used
    // without its own test.
    const CUnit* unit = m_screen ? m_screen->HeroUnit() : nullptr;
    if (!unit || !m_screen->IsShown())
        return nullptr;
    const CRect r = ScreenRect();
    m_tooltip =
        unit->FormatStatsText(MousePointer.X() - (r.left + 12), MousePointer.Y() - (r.top + 12));
    return m_tooltip.empty() ? nullptr : m_tooltip.c_str();
}

// --- CHeroCreateButtonBar

CHeroCreateButtonBar::CHeroCreateButtonBar(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                                           CHeroCreateScreen* screen)
    : CVisualObject(id, left, top, right, bottom), m_screen(screen) {
    m_flags |= VoFocusable;
}

CHeroCreateButtonBar::~CHeroCreateButtonBar() = default;

void CHeroCreateButtonBar::LoadPictures() {
    FreePictures();
    for (int i = 0; i < Buttons; ++i) {
        const std::string base = "graphics\\interface\\Inn\\button" + std::to_string(i + 1);
        m_pressedPictures[size_t(i)] = Picture(base + "on.bmp");
        m_normalPictures[size_t(i)] = Picture(base + "off.bmp");
    }
    m_background = Picture("graphics\\interface\\Inn\\ButtonsArea.bmp");
}

void CHeroCreateButtonBar::FreePictures() {
    for (auto& picture : m_pressedPictures)
        picture.reset();
    for (auto& picture : m_normalPictures)
        picture.reset();
    m_background.reset();
}

// The buttons are placed from the parent's corner, so the bar can move within its screen without
// moving them. The bottom edge is outside: at y = 90 below that corner neither the first button
// (44 to 89) nor the second (from 91) is hit.
int CHeroCreateButtonBar::HitTest(LONG x, LONG y) const {
    const CVisualObject* screen = Parent();
    const CRect origin = screen ? screen->ScreenRect() : CRect();
    for (int i = 0; i < Buttons; ++i) {
        CRect button(kBarButtons[i]);
        button.OffsetRect(origin.left, origin.top);
        if (button.PtInRect(CPoint(x, y)))
            return i;
    }
    return -1;
}

// With no press under way the button under the pointer lights up. During a press only the pressed
// button can, and only while the left button is held, so dragging off it lets it up and dragging
// back puts it down again.
void CHeroCreateButtonBar::UpdateHover(WPARAM flags, LONG x, LONG y) {
    const int hit = HitTest(x, y);
    const bool held = (flags & MK_LBUTTON) != 0;
    if (hit >= 0 && (m_pressed == -1 || (hit == m_pressed && held)))
        m_hovered = hit;
    else
        m_hovered = -1;
}

LRESULT CHeroCreateButtonBar::OnMouseMove(WPARAM flags, LONG x, LONG y) {
    UpdateHover(flags, x, y);
    return 0;
}

// A press outside the buttons sets m_pressed to -1, which also ends an earlier press. Nothing but
// the sound happens yet; the command waits for the release.
LRESULT CHeroCreateButtonBar::OnLButtonDown(WPARAM, LONG x, LONG y) {
    m_pressed = HitTest(x, y);
    if (m_screen && m_pressed >= 0)
        m_screen->PlaySound(CHeroCreateScreen::Sound(CHeroCreateScreen::SoundOk + m_pressed),
                            false);
    return 1;
}

LRESULT CHeroCreateButtonBar::OnLButtonUp(WPARAM flags, LONG x, LONG y) {
    const int hit = HitTest(x, y);
    // A command needs press and release on the same button.
    if (m_pressed < 0 || hit != m_pressed)
        return 1;
    // Cleared before the hover is updated and the command sent: UpdateHover then treats the button
    // as merely pointed at, and the bar no longer holds a press when the screen acts.
    m_pressed = -1;
    UpdateHover(flags, x, y);
    if (!m_screen)
        return 1;
    if (hit == 0)
        m_screen->HandleMessage(CMD_OK, 0, 0);
    else if (hit == 1)
        m_screen->ResetStatistics();
    else
        m_screen->HandleMessage(CMD_CANCEL, 0, 0);
    return 1;
}

void CHeroCreateButtonBar::Draw() {
    if (!m_screen || !m_screen->IsShown() || !m_background)
        return;
    const CRect r = ScreenRect();
    const CRect origin = Parent() ? Parent()->ScreenRect() : CRect();
    LockBackBuffer();
    m_background->DrawOwn(r.left, r.top, 0, 0, FALSE);
    for (int i = 0; i < Buttons; ++i) {
        CRect button(kBarButtons[i]);
        button.OffsetRect(origin.left, origin.top);
        const bool hovered = i == m_hovered;
        // Only a button that is both pressed and hovered is drawn down, with its caption one pixel
        // lower: the first button's caption moves from y = 67 to 68.
        const bool down = hovered && i == m_pressed;
        const CBmp64k* picture = (down ? m_pressedPictures : m_normalPictures)[size_t(i)].get();
        DrawTopLeft(picture, button.left, button.top, button.Width(), button.Height());
        if (Font4)
            Font4->DrawText(
                (button.left + button.right) / 2, (button.top + button.bottom) / 2 + (down ? 1 : 0),
                TextLine(kCaptionLines[i]), TextCentre | TextVCentre, hovered ? Yellow() : Gold());
    }
    UnlockBackBuffer();
}

// --- CSkillPanel

CSkillPanel::CSkillPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                         CHeroCreateScreen* screen)
    : CVisualObject(id, left, top, right, bottom), m_screen(screen) {}

CSkillPanel::~CSkillPanel() {
    FreeSounds();
}

CRect CSkillPanel::SlotRect(int mage, int slot) {
    return CRect(SlotOf(mage, slot).rect);
}

int CSkillPanel::SlotMaskValue(int mage, int slot) {
    return SlotOf(mage, slot).mask;
}

// Also fixes the class that hit tests, tooltips and drawing use. LoadSounds takes its class
// separately and does not change this one, so both need the same argument.
void CSkillPanel::LoadPictures(int mage) {
    FreePictures();
    m_mage = mage ? 1 : 0;
    const std::string dir = kChrgenDir;
    const std::string classDir = dir + (m_mage ? "mag\\" : "fighter\\");
    m_column = Picture(classDir + "column.bmp");
    m_mask = std::make_unique<CBmp256>((classDir + "mask.bmp").c_str());
    m_rollStats = Picture(dir + "RollStatsR.bmp");
    m_fullStats = Picture(dir + "FullStatsR.bmp");
    m_over = Picture("graphics\\interface\\inn\\RUOver.bmp");
    for (int slot = 0; slot < Slots; ++slot) {
        const std::string folder = dir + SlotOf(m_mage, slot).folder + "\\";
        Slot& s = m_slots[size_t(slot)];
        s.on = Picture(folder + "on.bmp");
        s.shineOff = Picture(folder + "shine_off.bmp");
        s.shineOn = Picture(folder + "shine_on.bmp");
    }
}

// Sounds have their own load and free calls: FreePictures leaves them alone, and the destructor
// stops them.
void CSkillPanel::LoadSounds(int mage) {
    for (int slot = 0; slot < Slots; ++slot)
        LoadUiSound(m_slots[size_t(slot)].sound, SlotOf(mage ? 1 : 0, slot).sound);
}

void CSkillPanel::FreePictures() {
    m_column.reset();
    m_mask.reset();
    m_rollStats.reset();
    m_fullStats.reset();
    m_over.reset();
    for (Slot& s : m_slots) {
        s.on.reset();
        s.shineOff.reset();
        s.shineOn.reset();
    }
}

void CSkillPanel::FreeSounds() {
    for (Slot& s : m_slots)
        StopUiSound(s.sound);
}

// The slot is read from the mask pixel under the pointer, so the clickable shapes need not be
// rectangles. The panel test comes first and keeps column and row from being negative; a point
// beyond the mask, a mask not loaded or a value of no slot gives -1.
int CSkillPanel::HitTest(LONG x, LONG y) const {
    const CRect r = ScreenRect();
    if (!m_screen || !m_screen->IsShown() || !m_mask || !r.PtInRect(CPoint(x, y)))
        return -1;
    const LONG column = x - r.left, row = y - r.top;
    const LONG width = m_mask->GetWidth(0);
    if (column >= width || row >= m_mask->GetHeight(0))
        return -1;
    const int value = m_mask->Pixels()[size_t(row) * size_t(width) + size_t(column)];
    for (int slot = 0; slot < Slots; ++slot)
        if (SlotOf(m_mage, slot).mask == value)
            return slot;
    return -1;
}

// Clears only the pointed bit, so the selected slot stays selected wherever the pointer goes.
LRESULT CSkillPanel::OnMouseMove(WPARAM, LONG x, LONG y) {
    for (unsigned& state : states)
        state &= ~StatePointed;
    if (const int hit = HitTest(x, y); hit >= 0)
        states[size_t(hit)] |= StatePointed;
    return 0;
}

LRESULT CSkillPanel::OnLButtonDown(WPARAM, LONG x, LONG y) {
    const int hit = HitTest(x, y);
    if (hit < 0)
        return 0;
    // At most one slot is selected: the bit is taken from all before the hit one gets it. A click
    // that misses returns earlier, so it cannot clear the choice.
    for (unsigned& state : states)
        state &= ~StateSelected;
    states[size_t(hit)] |= StateSelected;
    selected = hit;
    PlayScreenSound(m_slots[size_t(hit)].sound);
    if (m_screen) {
        m_screen->StoreStatistics(hit + 1);
        m_screen->ShowSecondTip();
    }
    return 0;
}

LRESULT CSkillPanel::OnLButtonUp(WPARAM, LONG, LONG) {
    return 0;
}

const char* CSkillPanel::GetText() const {
    const int hit = HitTest(MousePointer.X(), MousePointer.Y());
    if (hit < 0)
        return nullptr;
    return TextLine((m_mage ? kMageTipLine : kFighterTipLine) + hit);
}

void CSkillPanel::DrawSlot(int slot, const CBmp64k* picture, LONG x0, LONG y0) const {
    const RECT& r = SlotOf(m_mage, slot).rect;
    DrawTopLeft(picture, x0 + r.left, y0 + r.top, r.right - r.left, r.bottom - r.top);
}

// The light is put out first, so it stays dark whenever the conditions fail: it runs only on a
// shown, loaded screen that has its tips panel and a second tip count of 0.
void CSkillPanel::StepAttract() {
    m_attractShown = -1;
    if (m_screen && m_screen->IsShown() && m_column && m_screen->Tips() &&
        m_screen->SecondTipCount() == 0)
        TakeAttractSteps(timeGetTime());
}

CRect CSkillPanel::AttractArea() const {
    if (m_attractShown < 0)
        return CRect();
    const CRect screen = Parent() ? Parent()->ScreenRect() : CRect();
    CRect r(SlotOf(m_mage, m_attractShown).rect);
    r.OffsetRect(screen.left, screen.top);
    return r;
}

// Chooses the slot to light at this draw, then moves the cursor for the next. The first call
// starts the clocks, so the light waits a whole rest before it first appears. Times are compared
// by unsigned differences, which stay right when the millisecond clock wraps.
void CSkillPanel::TakeAttractSteps(DWORD now) {
    m_attractDrawn = now;
    m_attractStepped = false;
    if (!m_attractStarted) {
        m_attractStarted = true;
        m_lastPointed = m_lastStep = now;
    }
    const int hit = HitTest(MousePointer.X(), MousePointer.Y());
    // During the rest the pointer is not looked at, so pointing neither lengthens it nor changes
    // m_lastSlot. Keeping m_lastStep at now gives the first light its full period after the rest.
    if (now - m_lastPointed < kAttractRest) {
        m_lastStep = now;
        return;
    }
    // The cycle goes on from the slot after the one last pointed at: after slot 1 it starts at 2,
    // and after the last slot at 0.
    if (m_lastSlot != -1)
        m_cursor = (m_lastSlot + 1) % Slots;
    // A slot still under the pointer when the rest is over starts another rest and keeps the light
    // off.
    if (hit != -1) {
        m_lastPointed = m_lastStep = now;
        m_lastSlot = hit;
        return;
    }
    // Taken before the cursor moves, so this draw still shows the old slot; m_attractStepped tells
    // NextAttractAt that a new one is waiting.
    m_attractShown = m_cursor;
    m_lastSlot = -1;
    if (now - m_lastStep > kAttractStep) {
        m_cursor = (m_cursor + 1) % Slots;
        m_lastStep = now;
        m_attractStepped = true;
    }
}

DWORD CSkillPanel::NextAttractAt() const {
    const DWORD drawn = m_attractDrawn;
    // A step shows at the next draw; the rest ends with a draw just before its end, as the
    // frames of every pass drew it.
    if (!m_attractStarted || m_attractStepped)
        return drawn + 1;
    // With m_lastPointed at 1000, a draw at 1200 asks for the next at 1499, and the draw at 1499
    // asks for 1500, when the rest is over.
    if (drawn - m_lastPointed < kAttractRest)
        return drawn - m_lastPointed + 1 < kAttractRest ? m_lastPointed + kAttractRest - 1
                                                        : m_lastPointed + kAttractRest;
    // The extra 1 is needed because a step is taken only when more than kAttractStep has passed.
    return m_lastStep + kAttractStep + 1;
}

void CSkillPanel::Draw() {
    if (!m_screen || !m_screen->IsShown() || !m_column)
        return;
    // If the screen has already taken the steps for this draw, taking them again could move the
    // cursor twice and light a slot outside the area the screen worked out.
    if (!m_screen->StepsTaken())
        StepAttract();
    const CRect r = ScreenRect();
    // Slot places are given on the screen.
    const CRect screen = Parent() ? Parent()->ScreenRect() : CRect();
    LockBackBuffer();
    m_column->DrawOwn(r.left, r.top, 0, 0, FALSE);
    DrawTopLeft(m_rollStats.get(), r.left, r.top, kStripWidth, kUpperHeight);
    DrawTopLeft(m_fullStats.get(), r.left, r.top + kUpperHeight, kStripWidth, kLowerHeight);
    DrawTopLeft(m_over.get(), r.right - kStripWidth, r.top, kStripWidth, kUpperHeight);
    DrawTopLeft(InterfaceArt.humanBackL.get(), r.right - kStripWidth, r.top + kUpperHeight,
                kStripWidth, kLowerHeight);
    for (int slot = 0; slot < Slots; ++slot) {
        const Slot& s = m_slots[size_t(slot)];
        const unsigned state = states[size_t(slot)];
        // A slot with neither bit gets no picture of its own, and the column painted underneath
        // shows through.
        const CBmp64k* picture = state == StateSelected                    ? s.on.get()
                                 : state == StatePointed                   ? s.shineOff.get()
                                 : state == (StateSelected | StatePointed) ? s.shineOn.get()
                                                                           : nullptr;
        DrawSlot(slot, picture, screen.left, screen.top);
    }
    // Drawn after the slots so that the light covers the slot's own picture. A selected slot gets
    // the lit form of its selected look, so the choice stays visible as the light passes.
    if (m_attractShown >= 0) {
        const Slot& s = m_slots[size_t(m_attractShown)];
        DrawSlot(m_attractShown,
                 states[size_t(m_attractShown)] == StateSelected ? s.shineOn.get()
                                                                 : s.shineOff.get(),
                 screen.left, screen.top);
    }
    CVisualObject::Draw();
    UnlockBackBuffer();
}
