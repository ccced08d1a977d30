/*
 * Runs the screen where a hero, a campaign level and a name are chosen. A mask bitmap turns a
 * pointer position into a region. The mouse handlers turn that region into state bits for each
 * hero and level, and drawing picks its pictures by those bits. Activate loads the art and resets
 * the states, and Deactivate frees the art and takes the name back from the field. In between,
 * WM_DRAWFRAME leads either to a full redraw or to a repaint of just the areas whose animation
 * changed. StepAll advances the clocks and DrawAll paints their result, so stepping must come
 * first.
 */
#include "frontend/heroselect.h"

#include <string>

#include "foundation/core/gameglobals.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/panelcover.h"
#include "frontend/screensound.h"
#include "platform/clock.h"
#include "platform/crtrand.h"
#include "platform/winmsg.h"
#include "shell/controls/tipspanel.h"
#include "shell/controls/uisound.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"
#include "shell/stepareas.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr const char* kDir = "graphics\\interface\\chrgen\\PreCreate\\";

// Main text lines.
constexpr int kNameLabelLine = 125;
constexpr int kNameFieldLine = 256;
constexpr int kLevelTipLine = 247;
constexpr int kAmuletTipLine = 255;
constexpr int kOkTipLine = 254;
// The heroes' tooltips, by hero.
constexpr int kHeroTipLines[CHeroSelectScreen::HeroCount] = {250, 252, 253, 251};
// The premade names' lines of the NPC name table, by hero.
constexpr int kPremadeLines[CHeroSelectScreen::HeroCount] = {20, 21, 23, 22};
// Indexed by hero like the tables around it, so a change of hero order must be made in all of them
// together.
constexpr DWORD kHeroFlags[CHeroSelectScreen::HeroCount] = {0x00, 0x80, 0xC0, 0x40};
const char* const kHeroFiles[CHeroSelectScreen::HeroCount] = {"mf", "ff", "fm", "mm"};
// The file name endings of a picture's looks. A state of 1 to 3 takes entry state - 1, so state 3
// shows "lon"; state 0 has no picture because the background already shows that look.
const char* const kLooks[3] = {"on", "l", "lon"};

// Relative to the screen's top left corner. Neighbours overlap: hero 0 reaches x 164 while hero 1
// starts at 124, so the order of drawing matters where they meet.
const RECT kHeroRects[CHeroSelectScreen::HeroCount] = {
    {16, 273, 164, 424}, {124, 166, 260, 302}, {288, 130, 408, 259}, {416, 190, 548, 342}};
const RECT kLevelRects[CHeroSelectScreen::LevelCount] = {
    {60, 196, 120, 270}, {0, 110, 76, 222}, {48, 65, 148, 217}};
const RECT kAmuletRect = {528, 140, 640, 344};
const RECT kOkRect = {468, 373, 568, 429};
const RECT kNameFieldRect = {224, 310, 362, 337};
const RECT kTipsRect = {232, 0, 640, 136};
// The glint's five places: the levels, the amulet and the OK plate.
const RECT kGlintRects[5] = {kLevelRects[0], kLevelRects[1], kLevelRects[2], kAmuletRect, kOkRect};

// The attract cycle: how long the pointer must be away, and each item's turn (ms).
constexpr DWORD kAttractRest = 500;
constexpr DWORD kAttractStep = 300;
// The glint: its frame time and the pause after it (500 ms and a random share).
constexpr DWORD kGlintFrameTime = 63;
constexpr DWORD kGlintPauseBase = 500;
// Divides a random number of 0 to 32767 into 0 to 504, which makes the whole pause 500 to 1004 ms.
constexpr int kGlintPauseDivisor = 65;
constexpr int kRandomMax = 32767;

constexpr WPARAM kEnter = 13;
constexpr WPARAM kEscape = 27;
constexpr WPARAM kBackspace = 8;

// Expects a value from RegionAt, which lets through just multiples of RegionStep; the upper bound
// is exclusive.
bool IsLevel(int region) {
    return region >= CHeroSelectScreen::RegionLevel0 &&
           region < CHeroSelectScreen::RegionLevel0 +
                        CHeroSelectScreen::LevelCount * CHeroSelectScreen::RegionStep;
}
bool IsHero(int region) {
    return region >= CHeroSelectScreen::RegionHero0 &&
           region < CHeroSelectScreen::RegionHero0 +
                        CHeroSelectScreen::HeroCount * CHeroSelectScreen::RegionStep;
}
// Valid only after IsLevel has said yes, since callers use the result as an array index without
// another check.
int LevelOf(int region) {
    return (region - CHeroSelectScreen::RegionLevel0) / CHeroSelectScreen::RegionStep;
}
int HeroOf(int region) {
    return (region - CHeroSelectScreen::RegionHero0) / CHeroSelectScreen::RegionStep;
}

const WORD* NameColours() {
    return FontPaletteGold ? FontPaletteGold->Table() : nullptr;
}

std::unique_ptr<CBmp64k> LoadPicture(const std::string& name) {
    return std::make_unique<CBmp64k>((std::string(kDir) + name).c_str());
}

// Whether `inner` lies within `outer`.
bool Within(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string ReadTip(const char* name) {
    std::string text;
    ReadGameText(name, &text);
    return text;
}

} // namespace

// --- The name field

CHeroSelectPanel::CHeroSelectPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                                   CHeroSelectScreen* screen)
    : CVisualObject(id, left, top, right, bottom), m_screen(screen) {
    m_flags |= VoFocusable;
}

// Shows the caret at once and starts its period anew, so it stays visible while the player types.
void CHeroSelectPanel::RestartCaret() {
    m_caret = true;
    m_caretTime = timeGetTime();
}

// A full name refuses the character with 0. Codes below the space add no letter but still count as
// handled, and deleting is left to OnKeyDown. Letters are stored in code page 866, one byte each.
LRESULT CHeroSelectPanel::OnChar(WPARAM character) {
    if (m_name.size() >= MaxNameLength)
        return 0;
    const auto c = static_cast<unsigned char>(character & 0xFF);
    if (c >= ' ') {
        m_name.push_back(ToCodePage866(static_cast<char>(c)));
        if (m_screen)
            m_screen->PlayLetterSound();
    }
    RestartCaret();
    return 1;
}

// Takes backspace and leaves other keys unhandled. On an empty name it removes nothing but still
// gives the sound and restarts the caret. One byte is one character, so pop_back removes a whole
// letter.
LRESULT CHeroSelectPanel::OnKeyDown(WPARAM key) {
    if (key != kBackspace)
        return 0;
    if (!m_name.empty())
        m_name.pop_back();
    if (m_screen)
        m_screen->PlayLetterSound();
    RestartCaret();
    return 1;
}

LRESULT CHeroSelectPanel::OnLButtonDown(WPARAM, LONG x, LONG y) {
    if (ScreenRect().PtInRect(CPoint(x, y)) && Parent())
        Parent()->SetFocusChild(this, TRUE);
    return 0;
}

LRESULT CHeroSelectPanel::OnMouseMove(WPARAM, LONG, LONG) {
    // The pointed and the normal colour are the same.
    return 0;
}

// Several periods may have passed since the last call. Just an odd number of them changes the
// caret: three steps flip it, two leave it as it was.
void CHeroSelectPanel::StepCaret(DWORD now) {
    if (TakeSteps(m_caretTime, CaretPeriod, now) % 2 != 0)
        m_caret = !m_caret;
}

RECT CHeroSelectPanel::TextArea() const {
    const CRect r = ScreenRect();
    if (!Font4)
        return {r.left, r.top, r.left, r.top};
    // The glyphs stand on the line from its top; a line and more each way for their heights.
    const LONG line = Font4->LineHeight();
    // Measured with the caret included even while it is off, so the area does not change as the
    // caret blinks.
    const LONG width = Font4->GetTextWidth(m_name + "|");
    return {r.left, r.bottom - 2 * line, r.left + width + 2 * line, r.bottom + line};
}

// The caret's place is the gap between the width of the name and the width of the name with "|"
// after it, widened by a line each way. DrawSteps repaints this when the caret flips.
RECT CHeroSelectPanel::CaretArea() const {
    const CRect r = ScreenRect();
    if (!Font4)
        return {r.left, r.top, r.left, r.top};
    const LONG line = Font4->LineHeight();
    const LONG before = Font4->GetTextWidth(m_name);
    const LONG after = Font4->GetTextWidth(m_name + "|");
    return {r.left + before - line, r.bottom - 2 * line, r.left + after + line, r.bottom + line};
}

void CHeroSelectPanel::Draw() {
    // While the screen's DrawAll runs, StepAll has already moved the caret's clock. Stepping here
    // too could flip the caret between two areas of one frame.
    if (!m_screen || !m_screen->StepsTaken())
        StepCaret(timeGetTime());
    if (!Font4)
        return;
    const CRect r = ScreenRect();
    const std::string text = m_caret ? m_name + "|" : m_name;
    LockBackBuffer();
    Font4->DrawText(r.left, r.bottom - Font4->LineHeight(), text.c_str(), 0, NameColours());
    UnlockBackBuffer();
}

// The tooltip line, given just while the screen is shown.
const char* CHeroSelectPanel::GetText() const {
    return m_screen && m_screen->IsShown() ? TextLine(kNameFieldLine) : nullptr;
}

// --- The screen

CHeroSelectScreen::CHeroSelectScreen(LONG id, const RECT& rect) : CPanel(id, rect) {
    // Handed to the panel as a child, which then owns it; this pointer is for direct access and
    // must not be deleted here.
    m_nameField = new CHeroSelectPanel(NameFieldId, kNameFieldRect.left, kNameFieldRect.top,
                                       kNameFieldRect.right, kNameFieldRect.bottom, this);
    AddChild(m_nameField);
}

CHeroSelectScreen::~CHeroSelectScreen() {
    FreeArt();
    // The tips panel is a child: the panel deletes it with the others.
    m_tips = nullptr;
}

// Stores the choice without touching the field, which receives the name in Activate. A level or
// hero out of range becomes 0.
void CHeroSelectScreen::SetChoice(const std::string& name, int level, int hero) {
    m_name = name;
    m_levelChoice = level >= 0 && level < LevelCount ? level : 0;
    m_heroChoice = hero >= 0 && hero < HeroCount ? hero : 0;
}

// A number out of range gives 0, the same as a hero neither pointed at nor selected.
unsigned CHeroSelectScreen::HeroState(int hero) const {
    return hero >= 0 && hero < HeroCount ? m_heroStates[size_t(hero)] : 0;
}

unsigned CHeroSelectScreen::LevelState(int level) const {
    return level >= 0 && level < LevelCount ? m_levelStates[size_t(level)] : 0;
}

// Empty for a hero out of range, and while the name table is not loaded or is too short.
std::string CHeroSelectScreen::PremadeName(int hero) {
    if (hero < 0 || hero >= HeroCount)
        return {};
    const CTextTable& names = GameText(TextNpcNames);
    const int line = kPremadeLines[hero];
    return names.IsLoaded() && line < names.Count() ? names.GetText(line) : std::string();
}

// A hero out of range gives 0, which is also hero 0's value, so the result does not tell the two
// apart.
DWORD CHeroSelectScreen::HeroFlags(int hero) {
    return hero >= 0 && hero < HeroCount ? kHeroFlags[hero] : 0;
}

// Tells whether the name may be replaced when the hero changes. The comparison is exact, so a
// premade name with one letter changed counts as the player's own and is kept.
bool CHeroSelectScreen::IsPremadeOrUnnamed(const std::string& name) {
    if (name == UnnamedHero)
        return true;
    for (int hero = 0; hero < HeroCount; ++hero)
        if (name == PremadeName(hero))
            return true;
    return false;
}

// Before LoadArt and after FreeArt there is no mask and every point is RegionNone, so pointing and
// clicking choose nothing then.
int CHeroSelectScreen::RegionAt(LONG x, LONG y) const {
    const CRect r = ScreenRect();
    if (!m_mask || !r.PtInRect(CPoint(x, y)))
        return RegionNone;
    const LONG column = x - r.left, row = y - r.top;
    if (column >= m_mask->GetWidth(0) || row >= m_mask->GetHeight(0))
        return RegionNone;
    // One byte per pixel, row after row: in a mask 640 wide, column 10 of row 2 is byte 1290. The
    // checks above keep the index inside the mask.
    const int value = m_mask->Pixels()[size_t(row) * size_t(m_mask->GetWidth(0)) + size_t(column)];
    // The mask may hold values that are no region; anything off the step or outside the range
    // counts as none, which the index functions rely on.
    if (value % RegionStep != 0 || value < RegionLevel0 || value > RegionOk)
        return RegionNone;
    return value;
}

void CHeroSelectScreen::LoadArt() {
    // Lets the art be loaded again without a matching FreeArt by the caller.
    FreeArt();
    m_background = LoadPicture("MainArea.bmp");
    m_mask = std::make_unique<CBmp256>((std::string(kDir) + "Mask.bmp").c_str());
    m_glint = std::make_unique<CA16>((std::string(kDir) + "Blind\\sprites.16a").c_str());
    m_glint->BuildPalette(16, CGamePalette::Opacity, FALSE);
    // The area each frame really draws, measured once here so that DrawSteps can repaint little
    // more than the glint itself.
    m_glintBounds.clear();
    for (LONG frame = 0; frame < m_glint->FrameCount(); ++frame)
        m_glintBounds.push_back(m_glint->DrawnBounds(frame));
    // The name joins hero and look: hero 0 with look 2 is Heroes\mflon.bmp.
    for (int hero = 0; hero < HeroCount; ++hero)
        for (size_t look = 0; look < 3; ++look)
            m_heroPictures[size_t(hero)].looks[look] =
                LoadPicture(std::string("Heroes\\") + kHeroFiles[hero] + kLooks[look] + ".bmp");
    for (int level = 0; level < LevelCount; ++level)
        for (size_t look = 0; look < 3; ++look)
            m_levelPictures[size_t(level)].looks[look] =
                LoadPicture("Levels\\level" + std::to_string(level) + kLooks[look] + ".bmp");
    m_amulet = LoadPicture("Amulet.bmp");
    m_okPlate = LoadPicture("ButtonOk.bmp");
    // The sound files count from 1 while the pictures count from 0: level 0 has level0on.bmp and
    // Level1.wav.
    for (int level = 0; level < LevelCount; ++level)
        LoadUiSound(m_levelSounds[size_t(level)],
                    "SFX\\ChrGen\\Level" + std::to_string(level + 1) + ".wav");
    LoadUiSound(m_heroSound, "SFX\\ChrGen\\Char.wav");
    LoadUiSound(m_okSound, "SFX\\ChrGen\\Ok.wav");
    LoadUiSound(m_cancelSound, "SFX\\ChrGen\\Ok.wav");
    for (size_t i = 0; i < m_letterSounds.size(); ++i)
        LoadUiSound(m_letterSounds[i], "SFX\\Letter" + std::to_string(i + 1) + ".wav");
}

void CHeroSelectScreen::FreeArt() {
    // These point into m_amulet and m_okPlate, so they must be cleared along with the pictures.
    m_amuletLit = m_okLit = nullptr;
    m_background.reset();
    m_mask.reset();
    m_glint.reset();
    m_glintBounds.clear();
    for (Pictures& pictures : m_heroPictures)
        for (auto& look : pictures.looks)
            look.reset();
    for (Pictures& pictures : m_levelPictures)
        for (auto& look : pictures.looks)
            look.reset();
    m_amulet.reset();
    m_okPlate.reset();
    for (auto& sound : m_levelSounds)
        StopUiSound(sound);
    StopUiSound(m_heroSound);
    StopUiSound(m_okSound);
    StopUiSound(m_cancelSound);
    for (auto& sound : m_letterSounds)
        StopUiSound(sound);
}

const char* CHeroSelectScreen::GetText() const {
    if (!m_shown)
        return nullptr;
    const int region = RegionAt(MousePointer.X(), MousePointer.Y());
    if (IsLevel(region))
        return TextLine(kLevelTipLine + LevelOf(region));
    if (IsHero(region))
        return TextLine(kHeroTipLines[HeroOf(region)]);
    if (region == RegionAmulet)
        return TextLine(kAmuletTipLine);
    if (region == RegionOk)
        return TextLine(kOkTipLine);
    return nullptr;
}

// Brings the states in line with the pointer and returns the region, so callers need not read the
// mask again. The pointed bit is taken from all and given to at most one item. The selected bit
// moves just when the button is held over a level or hero; elsewhere the selection stays.
int CHeroSelectScreen::UpdateStates(LONG x, LONG y, bool held) {
    const int region = RegionAt(x, y);
    for (unsigned& state : m_heroStates)
        state &= ~StatePointed;
    for (unsigned& state : m_levelStates)
        state &= ~StatePointed;
    if (held && IsLevel(region)) {
        for (unsigned& state : m_levelStates)
            state &= ~StateSelected;
        m_levelChoice = LevelOf(region);
        m_levelStates[size_t(m_levelChoice)] |= StateSelected;
    }
    if (held && IsHero(region)) {
        for (unsigned& state : m_heroStates)
            state &= ~StateSelected;
        m_heroChoice = HeroOf(region);
        m_heroStates[size_t(m_heroChoice)] |= StateSelected;
    }
    // Amulet and OK plate have no state bits: a pointer that is not null means lit, and it is set
    // anew with each call.
    m_amuletLit = m_okLit = nullptr;
    if (IsLevel(region))
        m_levelStates[size_t(LevelOf(region))] |= StatePointed;
    else if (IsHero(region))
        m_heroStates[size_t(HeroOf(region))] |= StatePointed;
    else if (region == RegionAmulet)
        m_amuletLit = m_amulet.get();
    else if (region == RegionOk)
        m_okLit = m_okPlate.get();
    return region;
}

// Moves the tips on in a fixed order: a hero press leads from phase 0 to 1, then a level press to
// 2. A level pressed in phase 0 changes nothing. The phase also decides which group StepAttract
// lights.
void CHeroSelectScreen::TipsProgress(int region) {
    if (!GameOptions.TipsMode || !m_tips)
        return;
    if (m_tipPhase == 0 && IsHero(region)) {
        m_tipPhase = 1;
        m_tips->SetText(ReadTip("main\\text\\tips\\chrsel2.txt").c_str());
    } else if (m_tipPhase == 1 && IsLevel(region)) {
        m_tipPhase = 2;
        m_tips->SetText(ReadTip("main\\text\\tips\\chrsel3.txt").c_str());
    }
}

// Reached from the Enter key and the OK plate. Without a name nothing happens, not even the sound,
// and the screen stays active.
void CHeroSelectScreen::Ok() {
    if (m_nameField->GetName().empty())
        return;
    PlayScreenSound(m_okSound);
    HandleMessage(CMD_OK, 0, 0);
}

void CHeroSelectScreen::Cancel() {
    PlayScreenSound(m_cancelSound);
    HandleMessage(CMD_CANCEL, 0, 0);
}

void CHeroSelectScreen::PlayLetterSound() {
    PlayScreenSound(m_letterSounds[size_t(m_letterSound)]);
}

// Dragging with the button held moves the selection as a press does, but the sounds, the premade
// name and the tips wait for OnLButtonDown.
LRESULT CHeroSelectScreen::OnMouseMove(WPARAM flags, LONG x, LONG y) {
    UpdateStates(x, y, (flags & MK_LBUTTON) != 0);
    return 0;
}

LRESULT CHeroSelectScreen::OnLButtonDown(WPARAM flags, LONG x, LONG y) {
    const int region = UpdateStates(x, y, true);
    TipsProgress(region);
    if (IsLevel(region)) {
        RestartScreenSound(m_levelSounds[size_t(LevelOf(region))]);
    } else if (IsHero(region)) {
        const int hero = HeroOf(region);
        // Compared with m_nameHero because UpdateStates has already set m_heroChoice to the
        // pressed hero. A premade or unnamed name follows the hero; one the player typed is left
        // alone.
        if (hero != m_nameHero && IsPremadeOrUnnamed(m_nameField->GetName()))
            m_nameField->SetName(PremadeName(hero));
        m_nameHero = hero;
        RestartScreenSound(m_heroSound);
    } else if (region == RegionAmulet) {
        Cancel();
        return 1;
    } else if (region == RegionOk) {
        // With an empty name Ok does nothing, and the press then goes on to the panel like any
        // other.
        Ok();
        if (!IsActive())
            return 1;
    }
    return CPanel::OnLButtonDown(flags, x, y);
}

// Enter and Escape are taken here before the panel sees them; other keys are passed on, which is
// the way to the children such as the name field.
LRESULT CHeroSelectScreen::OnKeyDown(WPARAM key) {
    if (key == kEnter) {
        Ok();
        return 1;
    }
    if (key == kEscape) {
        Cancel();
        return 1;
    }
    return CPanel::OnKeyDown(key);
}

LRESULT CHeroSelectScreen::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // At rest the screen draws when one of its animations changes, or when something came.
    m_redraw.Note(message);
    if (message == WM_DRAWFRAME && IsActive()) {
        const bool onlySteps = m_redraw.OnlyClocksDue();
        if (m_redraw.Take(timeGetTime())) {
            // Partial drawing is enough when just the clocks asked for it. Any other cause, such
            // as a message that changed the states, needs the whole screen, because DrawSteps
            // compares only the glint, the attract light and the caret.
            if (onlySteps && m_background && !TestFlags(VoHidden))
                DrawSteps();
            else
                Redraw();
            // Must follow the drawing, since NextStepAt counts from the times and flags that
            // StepAll has just set.
            m_redraw.DueAtTick(NextStepAt());
        }
    }
    // Once m_tips is null, the attract cycle and the tips' progress stop as well. The message
    // still goes on to the panel.
    if (message == CMD_CLOSETIPS && m_tips) {
        CTipsPanel* tips = m_tips;
        m_tips = nullptr;
        RemoveChild(tips);
        delete tips;
    }
    return CPanel::HandleMessage(message, wParam, lParam);
}

void CHeroSelectScreen::Activate() {
    // Tooltips stay off until the art is loaded and m_shown is set at the end.
    MousePointer.SetTooltipsEnabled(false);
    LoadArt();
    m_glintFrame = 0;
    m_glintAt = {0, 0};
    m_heroStates.fill(0);
    m_levelStates.fill(0);
    // The screen opens on hero 0 whatever hero was stored, while the stored level is kept. A
    // premade or unnamed name becomes hero 0's to match; a name of the player's own stays.
    m_heroChoice = 0;
    m_heroStates[0] = StateSelected;
    m_levelStates[size_t(m_levelChoice)] = StateSelected;
    if (IsPremadeOrUnnamed(m_name))
        m_name = PremadeName(0);
    m_nameHero = m_heroChoice;
    m_nameField->SetName(m_name);
    if (m_tips) {
        RemoveChild(m_tips);
        delete m_tips;
        m_tips = nullptr;
    }
    if (GameOptions.TipsMode) {
        m_tips =
            new CTipsPanel(TipsId, kTipsRect, ReadTip("main\\text\\tips\\chrsel1.txt").c_str());
        AddChild(m_tips);
    }
    m_tipPhase = 0;
    m_redraw.Invalidate();
    // Blacks out the whole display rather than just this screen's rectangle, so nothing of what
    // stood before remains around it. Skipped when the display is not ready.
    if (IsDisplayReady() && LockBackBuffer()) {
        FillRect(0, 0, ScreenWidth, ScreenHeight, 0);
        UnlockBackBuffer();
        PresentScreen();
    }
    CPanel::Activate();
    SelectGameCursor(CursorSelect);
    m_shown = 1;
    MousePointer.SetTooltipsEnabled(true);
}

void CHeroSelectScreen::Deactivate(UINT result) {
    // Makes a second call harmless: the name and the art are dealt with once per activation.
    if (!IsActive())
        return;
    // The last drawing must come before FreeArt, since Draw does nothing without the background.
    Redraw();
    m_shown = 0;
    FreeArt();
    // Keeps the typed name after the screen has ended, for the next Activate to start from.
    m_name = m_nameField->GetName();
    if (m_tips) {
        RemoveChild(m_tips);
        delete m_tips;
        m_tips = nullptr;
    }
    CPanel::Deactivate(result);
}

// --- Drawing

void CHeroSelectScreen::StepAttract(int region, DWORD now) {
    m_attractShown = nullptr;
    if (!m_attractStarted) {
        m_attractStarted = true;
        m_lastPointed = m_lastStep = now;
    }
    // During the rest the step clock is held at now, so the first item lit gets its full turn. The
    // unsigned difference stays right when the millisecond clock wraps round.
    if (now - m_lastPointed < kAttractRest) {
        m_lastStep = now;
        return;
    }
    // The cycle goes on from the item after the one last pointed at. After hero 3 the cursor is 4,
    // which the remainder below brings back to hero 0; after the OK plate it is 2, which becomes
    // the amulet.
    if (IsLevel(m_lastRegion))
        m_cursor = LevelOf(m_lastRegion) + 1;
    else if (IsHero(m_lastRegion))
        m_cursor = HeroOf(m_lastRegion) + 1;
    else if (m_lastRegion == RegionAmulet)
        m_cursor = 1;
    else if (m_lastRegion == RegionOk)
        m_cursor = 2;
    const int count = m_tipPhase == 0 ? HeroCount : m_tipPhase == 1 ? LevelCount : 2;
    const bool inGroup = m_tipPhase == 0   ? IsHero(region)
                         : m_tipPhase == 1 ? IsLevel(region)
                                           : region == RegionAmulet || region == RegionOk;
    // Pointing into the group starts a new rest and remembers the place to go on from.
    if (inGroup) {
        m_lastPointed = m_lastStep = now;
        m_lastRegion = region;
        return;
    }
    m_cursor %= count;
    // The index of the light look: 2 ("lon") for an item that is selected and not pointed at, 1
    // ("l") otherwise.
    auto lit = [](unsigned state) { return state == StateSelected ? 2u : 1u; };
    if (m_tipPhase == 0) {
        const size_t hero = size_t(m_cursor);
        m_attractShown = m_heroPictures[hero].looks[lit(m_heroStates[hero])].get();
        m_attractShownRect = kHeroRects[hero];
    } else if (m_tipPhase == 1) {
        const size_t level = size_t(m_cursor);
        m_attractShown = m_levelPictures[level].looks[lit(m_levelStates[level])].get();
        m_attractShownRect = kLevelRects[level];
    } else {
        m_attractShown = m_cursor == 0 ? m_amulet.get() : m_okPlate.get();
        m_attractShownRect = m_cursor == 0 ? kAmuletRect : kOkRect;
    }
    // Forgotten so that the next draw does not set the cursor back to the same start; from here it
    // moves by steps alone.
    m_lastRegion = RegionNone;
    // The light for this draw was chosen above, so a step shows with the next one, and the flag
    // makes NextStepAt ask for it soon. Late draws skip items: two steps from hero 3 lead to hero
    // 1.
    if (const int steps = TakeSteps(m_lastStep, kAttractStep, now)) {
        m_cursor = (m_cursor + steps) % count;
        m_attractStepped = true;
    }
}

// Frame 0 stands for the pause and is not drawn. When the pause is over, a random place is picked
// and the frames run from 1 until they wrap to 0.
void CHeroSelectScreen::StepGlint(DWORD now) {
    m_glintShown = 0;
    if (!m_glint)
        return;
    if (m_glintFrame == 0 && now - m_glintChanged > m_glintPause) {
        const RECT& r = kGlintRects[crt_rand() % 5];
        const LONG width = r.right - r.left, height = r.bottom - r.top;
        // Scales the random number to the rectangle's width. For the OK plate, 100 wide, the
        // divisor is 327 and the offset runs from 0 to 100. The rectangles must not be empty, or
        // this would divide by zero.
        m_glintAt.x = r.left + crt_rand() / (kRandomMax / width);
        m_glintAt.y = r.top + crt_rand() / (kRandomMax / height);
        m_glintFrame = 1;
        m_glintPause = kGlintPauseBase + DWORD(crt_rand() / kGlintPauseDivisor);
        m_glintChanged = now;
    }
    if (m_glintFrame == 0)
        return;
    // Taken before the step, so each draw shows the frame reached by the one before it, and the
    // last frame is still shown in the draw that ends the run.
    m_glintShown = m_glintFrame;
    m_glintShownAt = m_glintAt;
    if (int steps = TakeSteps(m_glintChanged, kGlintFrameTime, now)) {
        // The glint's pause starts from the step that ends it.
        const LONG frames = m_glint->FrameCount();
        for (; steps > 0 && m_glintFrame != 0; --steps)
            m_glintFrame = frames > 0 ? int((m_glintFrame + 1) % frames) : 0;
        // Gives back the steps left over once the run has ended. If three were due and the first
        // ended it, the time goes back by 2 * 64 = 128 ms.
        m_glintChanged -= DWORD(steps) * (kGlintFrameTime + 1);
        m_glintStepped = true;
    }
}

// Gives the time of the earliest change that needs a draw. A step taken in the last draw is not on
// the screen yet, so the next draw is due one millisecond later.
DWORD CHeroSelectScreen::NextStepAt() const {
    const DWORD drawn = m_drawnAt;
    if (m_glintStepped || m_attractStepped)
        return drawn + 1;
    DWORD at = m_nameField->NextCaretAt();
    // The signed difference keeps the order right across the wrap of the clock: a due time of 5
    // counts as later than 0xFFFFFFF0, not sooner.
    const auto sooner = [&at](DWORD due) {
        if (static_cast<LONG>(due - at) < 0)
            at = due;
    };
    // One more than the pause or the frame time, because the time must be exceeded, not just
    // reached.
    if (m_glint)
        sooner(m_glintFrame == 0 ? m_glintChanged + m_glintPause + 1
                                 : m_glintChanged + kGlintFrameTime + 1);
    // With the pointer last seen at 1000 and a draw at 1200, the next is due at 1499; after that
    // draw comes 1500, when the rest is over.
    if (GameOptions.TipsMode && m_tips) {
        // The rest ends with a draw just before its end, as the frames of every pass drew it.
        if (!m_attractStarted)
            sooner(drawn + 1);
        else if (drawn - m_lastPointed < kAttractRest)
            sooner(drawn - m_lastPointed + 1 < kAttractRest ? m_lastPointed + kAttractRest - 1
                                                            : m_lastPointed + kAttractRest);
        else
            sooner(m_lastStep + kAttractStep + 1);
    }
    return at;
}

void CHeroSelectScreen::StepAll() {
    // One reading serves all clocks, so everything in a frame belongs to the same moment.
    const DWORD now = timeGetTime();
    m_drawnAt = now;
    m_glintStepped = m_attractStepped = false;
    if (const CGameCursor* cursor = GameCursors[CursorSelect])
        cursor->SelectUnlessShown();
    // Cleared here too because StepAttract is skipped without tips; the light then goes out when
    // the tips panel is closed.
    m_attractShown = nullptr;
    if (GameOptions.TipsMode && m_tips)
        StepAttract(RegionAt(MousePointer.X(), MousePointer.Y()), now);
    StepGlint(now);
    m_nameField->StepCaret(now);
}

void CHeroSelectScreen::Draw() {
    if (!m_background)
        return;
    StepAll();
    DrawAll();
}

// Repaints just what the clocks changed. What is on the screen now must be copied before StepAll
// overwrites it, so that both the old place and the new one can be repainted.
void CHeroSelectScreen::DrawSteps() {
    const CRect screen = ScreenRect();
    const LONG x0 = screen.left, y0 = screen.top;
    const int glint = m_glintShown;
    const POINT glintAt = m_glintShownAt;
    const CBmp64k* attract = m_attractShown;
    const RECT attractRect = m_attractShownRect;
    const bool caret = m_nameField->CaretShown();
    StepAll();
    CStepAreas areas;
    if (glint != m_glintShown || glintAt.x != m_glintShownAt.x || glintAt.y != m_glintShownAt.y) {
        // Where each frame draws, not its whole box.
        for (const auto& [frame, at] : {std::pair(glint, glintAt),
                                        std::pair(m_glintShown, m_glintShownAt)})
            if (frame > 0 && size_t(frame) < m_glintBounds.size()) {
                // The bounds are relative to the frame's own origin and are moved to the glint's
                // place on the screen. Frame 0 adds no area, so a glint that starts or ends
                // repaints one place.
                CRect drawn(m_glintBounds[size_t(frame)]);
                drawn.OffsetRect(x0 + at.x, y0 + at.y);
                areas.Add(drawn);
            }
    }
    if (attract != m_attractShown || CRect(attractRect) != CRect(m_attractShownRect)) {
        // Where the light was, and where it is outside that: neighbouring heroes' and levels'
        // pictures overlap, and the rectangle round two of them holds much besides.
        const auto place = [x0, y0](const RECT& r) {
            return CRect(r.left + x0, r.top + y0, r.right + x0, r.bottom + y0);
        };
        CRect was;
        if (attract) {
            was = place(attractRect);
            areas.Add(was);
        }
        if (m_attractShown)
            AddOutside(areas, place(m_attractShownRect), was);
    }
    if (caret != m_nameField->CaretShown())
        areas.Add(m_nameField->CaretArea());
    // The areas are painted by DrawAll, not Draw, so the clocks are not stepped again and all
    // areas show the same frame.
    areas.DrawAndPresent([this] { DrawAll(); });
}

void CHeroSelectScreen::DrawAll() {
    m_stepsTaken = true;
    const CRect screen = ScreenRect();
    const LONG x0 = screen.left, y0 = screen.top;
    auto drawLit = [x0, y0](const CBmp64k* picture, const RECT& r) {
        if (picture)
            picture->DrawRect(x0 + r.left, y0 + r.top, 0, 0, r.right - r.left, r.bottom - r.top);
    };
    // The pictures over the background, in their order: each is drawn whole over its place.
    struct Layer {
        const CBmp64k* picture;
        RECT rect;
    };
    // Room for every layer at once: amulet and OK plate twice, the levels, the heroes and the
    // attract light, 12 with three levels and four heroes. A further call of add needs a larger
    // array.
    std::array<Layer, 2 * 2 + LevelCount + HeroCount + 1> layers;
    size_t count = 0;
    const auto add = [&](const CBmp64k* picture, const RECT& r) {
        if (picture)
            layers[count++] = {picture, r};
    };
    const auto looks = [](const Pictures& pictures, unsigned state) -> const CBmp64k* {
        return state == 0 || state > 3 ? nullptr : pictures.looks[state - 1].get();
    };
    add(m_amuletLit, kAmuletRect);
    add(m_okLit, kOkRect);
    for (int level = 0; level < LevelCount; ++level)
        add(looks(m_levelPictures[size_t(level)], m_levelStates[size_t(level)]),
            kLevelRects[level]);
    for (int hero = 0; hero < HeroCount; ++hero)
        add(looks(m_heroPictures[size_t(hero)], m_heroStates[size_t(hero)]), kHeroRects[hero]);
    // Added again above the heroes because the places overlap: hero 3 reaches x 548 and the amulet
    // starts at 528.
    add(m_amuletLit, kAmuletRect);
    add(m_okLit, kOkRect);
    add(m_attractShown, m_attractShownRect);
    RECT clip;
    GetClipRect(&clip);
    // The pictures are opaque: one that fills its place and holds the clipping rectangle (a step's
    // area in the attract light's place) hides all drawn before it, which is left out.
    size_t first = 0;
    bool hidden = false;
    // Goes from the top layer down, so the first that qualifies hides the most. With no layers the
    // loop does not run and the background is drawn.
    for (size_t i = count; i-- > 0 && !hidden;) {
        const Layer& layer = layers[i];
        const RECT place = {x0 + layer.rect.left, y0 + layer.rect.top, x0 + layer.rect.right,
                            y0 + layer.rect.bottom};
        // A picture smaller than its place would leave part of what lies under it visible, so it
        // cannot stand in for the layers below.
        if (layer.picture->GetWidth(0) >= layer.rect.right - layer.rect.left &&
            layer.picture->GetHeight(0) >= layer.rect.bottom - layer.rect.top &&
            Within(clip, place)) {
            first = i;
            hidden = true;
        }
    }
    LockBackBuffer();
    if (!hidden)
        m_background->DrawOwn(x0, y0, 0, 0, FALSE);
    for (size_t i = first; i < count; ++i)
        drawLit(layers[i].picture, layers[i].rect);
    // A frame other than 0 implies that m_glint is loaded, since StepGlint sets 0 without it.
    if (m_glintShown != 0)
        m_glint->DrawOwn(x0 + m_glintShownAt.x, y0 + m_glintShownAt.y, m_glintShown, 0, FALSE);
    // Right and bottom edges are exclusive, so rectangles that merely touch do not meet.
    const auto meets = [&clip](const RECT& r) {
        return r.left < clip.right && clip.left < r.right && r.top < clip.bottom &&
               clip.top < r.bottom;
    };
    if (Font4 && meets(LabelArea()))
        Font4->DrawText(x0 + kNameFieldRect.left, y0 + kNameFieldRect.top - 5,
                        TextLine(kNameLabelLine), TextBottom, NameColours());
    DrawControls();
    UnlockBackBuffer();
    // From here the name field steps its own caret again if it is drawn on its own.
    m_stepsTaken = false;
}

// Has to cover all that the label's text can touch, because DrawAll leaves the label out when this
// misses the clipping rectangle.
RECT CHeroSelectScreen::LabelArea() const {
    const CRect screen = ScreenRect();
    if (!Font4)
        return {0, 0, 0, 0};
    // Drawn with its bottom at the field's top less 5; a line and more each way.
    const LONG line = Font4->LineHeight();
    const LONG x = screen.left + kNameFieldRect.left, y = screen.top + kNameFieldRect.top - 5;
    const char* label = TextLine(kNameLabelLine);
    const LONG width = label ? Font4->GetTextWidth(label) : 0;
    return {x - line, y - 2 * line, x + width + 2 * line, y + line};
}

// Draws the visible children that reach into the clipping rectangle, so a small step area does not
// repaint every control.
void CHeroSelectScreen::DrawControls() {
    if (TestFlags(VoHidden))
        return;
    RECT clip;
    GetClipRect(&clip);
    const CRect within(clip);
    for (CVisualObject* child : Children()) {
        if (child->TestFlags(VoHidden))
            continue;
        CRect reach = child->ScreenRect();
        // A long name can run past the field's own rectangle, so the text's area counts as well;
        // otherwise a repaint there would lose the letters.
        if (child == m_nameField)
            reach.UnionRect(reach, m_nameField->TextArea());
        CRect met;
        if (met.IntersectRect(reach, within))
            child->Draw();
    }
}
