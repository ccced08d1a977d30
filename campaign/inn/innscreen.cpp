/*
 * Runs the inn: mercenaries to hire or dismiss, guests to talk to, and a bar with its own small
 * animations. Activate builds the rows first, since the figures' panel loads one sprite set for
 * each row and the other panels ask the screen for the unit of the chosen row. Clicks go from the
 * panels to the screen, which changes the campaign and keeps the caption, price and money that the
 * buttons draw. Missions learnt in talks wait in a queue and are taken when the screen closes. At
 * rest each draw message repaints just the places where an animation frame changed, and the
 * figures' panel says when the next step is due.
 */
#include "campaign/inn/innscreen.h"

#include <algorithm>
#include <cstdio>

#include "battle/battleview.h"
#include "battle/clientitem.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "battle/infowindow.h"
#include "battle/unitlooks.h"
#include "campaign/state/campaign.h"
#include "campaign/state/npcunits.h"
#include "campaign/state/partylist.h"
#include "campaign/talk/npctalk.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/lentinfo.h"
#include "frontend/panelcover.h"
#include "frontend/screenfiles.h"
#include "platform/clock.h"
#include "platform/crtrand.h"
#include "platform/winmsg.h"
#include "shell/controls/tipspanel.h"
#include "shell/controls/uisound.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/screenfactory.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"
#include "shell/stepareas.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr UINT kPreviousHero = 1044;
constexpr UINT kNextHero = 1045;
constexpr WPARAM kEscape = 27;
constexpr DWORD kDisplayOnly = UnitFlagDisplayOnly;
constexpr int kPriority = 128;
constexpr const char* kInn = "graphics\\interface\\Inn\\";
// The order is that of the CInnScreen::Sound values: Activate loads entry i into m_sounds[i], and
// PlaySound uses the sound's value as the index. A new sound needs its file at the same position.
constexpr const char* kSoundFiles[CInnScreen::Sounds] = {"SFX\\Town\\Inn\\drink.wav",
                                                         "SFX\\Town\\Inn\\glotok.wav",
                                                         "SFX\\Town\\Inn\\steam.wav",
                                                         "SFX\\Town\\Inn\\water.wav",
                                                         "SFX\\Town\\Inn\\chair.wav",
                                                         "SFX\\Add.wav",
                                                         "SFX\\NoAdd.wav",
                                                         "SFX\\Town\\Shop\\nofit.wav",
                                                         "SFX\\Town\\Inn\\enter.wav",
                                                         "SFX\\Town\\Inn\\Helper.wav",
                                                         "SFX\\Town\\Shop\\Breath.wav",
                                                         "SFX\\Out.wav",
                                                         "SFX\\Talk.wav"};
// The figure cells, in the inn's coordinates.
constexpr LONG kCellW = 48, kCellH = 64, kCellsLeft = 176, kCellsBottom = 480;
// The left panel's figure.
constexpr LONG kFigureW = 160, kFigureH = 240, kFigureX = 11, kFigureY = 240;
// The left column is split here: the statistics take rows 0 to 237 and the picture the other 242
// of the 480.
constexpr LONG kStatsHeight = 238;

// Six cells to a line, filled from left to right, with further lines stacked upwards from the
// bottom edge. Cell 7 is the second of the second line: left 176 + 48 = 224, bottom 480 - 64 =
// 416, so it covers 224, 352 to 272, 416. The result is relative to the inn, so callers add the
// parent's corner.
CRect CellRect(int i) {
    const LONG left = kCellsLeft + kCellW * (i % 6);
    const LONG bottom = kCellsBottom - kCellH * (i / 6);
    return CRect(left, bottom - kCellH, left + kCellW, bottom);
}

std::unique_ptr<CA16> ReadFigures(const std::string& name) {
    return ReadScreenSprites(name);
}

std::string Number(int value) {
    std::string s = std::to_string(value);
    InsertThousandsSeparators(s);
    return s;
}

const WORD* Gold() {
    return FontPaletteGold ? FontPaletteGold->Table() : nullptr;
}
const WORD* Yellow() {
    return FontPaletteYellow ? FontPaletteYellow->Table() : nullptr;
}

// The size is cut to the picture's own, so a picture smaller than its place is not read past its
// edge. One that was not loaded draws nothing.
void DrawIn(const CBmp64k* picture, LONG x, LONG y, LONG w, LONG h) {
    if (picture)
        picture->DrawRect(x, y, 0, 0, std::min(w, picture->GetWidth(0)),
                          std::min(h, picture->GetHeight(0)));
}
void DrawClear(const CBmp64k* picture, LONG x, LONG y, LONG w, LONG h) {
    if (picture)
        picture->DrawRectTransparent(x, y, 0, 0, std::min(w, picture->GetWidth(0)),
                                     std::min(h, picture->GetHeight(0)));
}

// The edges are compared strictly: rectangles that only touch do not meet, as the right and bottom
// edges lie outside.
bool Meets(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

void InstallInnScreen(CScreenFactory& factory) {
    factory.inn = [](LONG id, const RECT& rect) -> CPanel* { return new CInnScreen(id, rect); };
    // A talk handler set earlier is kept. The default one looks up the battle view at each call,
    // not here, so the view may be created or replaced after the installation.
    if (!InnTalk())
        InnTalk() = [](const std::string& talkName) {
            CMainWindow* w = GetMainWindow();
            ShowNpcTalk(w ? dynamic_cast<CBattleView*>(w->BattleView) : nullptr, talkName.c_str());
        };
}

std::function<void(const std::string&)>& InnTalk() {
    // Built at the first call, so it can be set from start-up code whatever the order in which the
    // files' globals are constructed. The reference lets a caller replace the handler.
    static std::function<void(const std::string&)> talk;
    return talk;
}

// --- CInnPicturePanel

CInnPicturePanel::CInnPicturePanel(CInnScreen* inn)
    : CVisualObject(Id, 0, 0, 160, 480), m_inn(inn) {}

CInnPicturePanel::~CInnPicturePanel() = default;

void CInnPicturePanel::LoadPictures() {
    m_stats = ReadScreenPicture(std::string(kInn) + "LeftStats.bmp");
    m_picture = ReadScreenPicture(std::string(kInn) + "LeftPicture.bmp");
}

void CInnPicturePanel::FreePictures() {
    m_stats.reset();
    m_picture.reset();
}

void CInnPicturePanel::Draw() {
    if (!m_inn || !m_inn->IsShown())
        return;
    const CRect r = ScreenRect();
    CUnit* unit = m_inn->UnitOfRow(m_inn->SelectedRow());
    // The figure is composed before the back buffer is locked.
    const CPortrait* figure = nullptr;
    const CBmp64k* info = nullptr;
    // Human units show a composed figure, other units the picture named in their description. With
    // no unit both pointers stay null and the two lines of text are drawn instead.
    if (unit && (unit->unitFlags & (UnitFlagComposedHuman | UnitFlagHuman)))
        figure = m_inn->FigureOf(*unit);
    else if (unit)
        info = m_inn->InfoPictureOf(*unit);
    LockBackBuffer();
    DrawIn(m_stats.get(), r.left, r.top, 160, kStatsHeight);
    DrawIn(m_picture.get(), r.left, r.top + kStatsHeight, 160, 480 - kStatsHeight);
    if (!unit) {
        if (Font4) {
            Font4->DrawTextShadow(r.left + 88, r.top + 54, TextLine(CInnScreen::NothingLine),
                                  TextCentre, Gold(), 1);
            Font4->DrawTextShadow(r.left + 88, r.top + 66, TextLine(CInnScreen::SelectedLine),
                                  TextCentre, Gold(), 1);
        }
    } else if (!(unit->unitFlags & kDisplayOnly)) {
        unit->FormatDamageText(CRect(r.left + 12, r.top, r.left + 172, r.top + kStatsHeight));
    }
    if (figure && figure->picture)
        DrawClear(figure->picture.get(), r.left + kFigureX, r.top + kFigureY, kFigureW, kFigureH);
    if (info)
        DrawClear(info, r.left + kFigureX, r.top + kFigureY, kFigureW, kFigureH);
    UnlockBackBuffer();
}

// Answers for the pointer's place: the statistics above, the worn item under the pointer in the
// figure below. The text is kept in m_tip, since the caller gets a bare pointer into it; the next
// call may overwrite it.
const char* CInnPicturePanel::GetText() const {
    if (!m_inn || !m_inn->IsShown())
        return nullptr;
    CUnit* unit = m_inn->UnitOfRow(m_inn->SelectedRow());
    if (!unit)
        return nullptr;
    const CRect r = ScreenRect();
    const LONG x = MousePointer.X() - r.left, y = MousePointer.Y() - r.top;
    if (y < kStatsHeight) {
        if (unit->unitFlags & kDisplayOnly)
            return nullptr;
        m_tip = unit->FormatStatsText(MousePointer.X(), MousePointer.Y());
        return m_tip.empty() ? nullptr : m_tip.c_str();
    }
    // The figure starts at 11, 240 in the panel. The two rows between the statistics' end at 238
    // and the figure give a negative fy and so no text.
    const LONG fx = x - kFigureX, fy = y - kFigureY;
    if (fx < 0 || fy < 0 || fx >= kFigureW || fy >= kFigureH || !m_inn->HasFigure(unit->id))
        return nullptr;
    const CPortrait* figure = m_inn->FigureOf(*unit);
    if (!figure || !figure->mask)
        return nullptr;
    // The mask has one byte for each pixel of the figure, in rows of 160, holding the worn item's
    // number counted from 1. At fx 10, fy 10 the byte is number 1610; a value of 3 there means
    // wornItems[2]. Zero, a number past the list and an empty slot give no text.
    const int v = figure->mask->Pixels()[size_t(fy) * size_t(kFigureW) + size_t(fx)];
    if (v < 1 || v > int(unit->wornItems.size()) || !unit->wornItems[size_t(v - 1)])
        return nullptr;
    m_tip = unit->wornItems[size_t(v - 1)]->FormatTooltip();
    return m_tip.c_str();
}

// --- CMercenaryListPanel

CMercenaryListPanel::CMercenaryListPanel(CInnScreen* inn)
    : CVisualObject(Id, 480, 0, 640, 238), m_inn(inn) {}

CMercenaryListPanel::~CMercenaryListPanel() = default;

void CMercenaryListPanel::LoadPictures() {
    for (int i = 0; i < 3; ++i) {
        const std::string base = std::string(kInn) + "button" + std::to_string(i + 1);
        m_on[size_t(i)] = ReadScreenPicture(base + "on.bmp");
        m_off[size_t(i)] = ReadScreenPicture(base + "off.bmp");
    }
    m_area = ReadScreenPicture(std::string(kInn) + "ButtonsArea.bmp");
    m_pressed = m_hovered = -1;
}

void CMercenaryListPanel::FreePictures() {
    for (auto& p : m_on)
        p.reset();
    for (auto& p : m_off)
        p.reset();
    m_area.reset();
}

// The button rectangles are relative to the inn, not to this panel, so the parent's corner is
// added. Draw places them in the same way; the two must stay alike or clicks would miss the
// pictures.
int CMercenaryListPanel::HitTest(LONG x, LONG y) const {
    const CRect origin = Parent() ? Parent()->ScreenRect() : CRect();
    for (int i = 0; i < 3; ++i) {
        CRect r(Buttons[i]);
        r.OffsetRect(origin.left, origin.top);
        if (r.PtInRect(CPoint(x, y)))
            return i;
    }
    return -1;
}

LRESULT CMercenaryListPanel::OnMouseMove(WPARAM flags, LONG x, LONG y) {
    const int hit = HitTest(x, y);
    // While the left button is held only the button that was pressed can light up, and it goes
    // dark when the pointer slides off it. Without the button held, whatever lies under the
    // pointer lights up.
    if (!(flags & MK_LBUTTON))
        m_hovered = hit;
    else
        m_hovered = hit == m_pressed ? hit : -1;
    return 0;
}

LRESULT CMercenaryListPanel::OnLButtonDown(WPARAM, LONG x, LONG y) {
    m_pressed = HitTest(x, y);
    m_hovered = m_pressed;
    // The leaving sound starts at the press; the leaving itself waits for the release in
    // OnLButtonUp.
    if (m_pressed == 2 && m_inn)
        m_inn->PlaySound(CInnScreen::LeaveSound);
    return 1;
}

// The second press of a quick pair arrives as a double click. Taken as an ordinary press, it lets
// fast clicking hire and dismiss at each click.
LRESULT CMercenaryListPanel::OnLButtonDblClk(WPARAM flags, LONG x, LONG y) {
    return OnLButtonDown(flags, x, y);
}

LRESULT CMercenaryListPanel::OnLButtonUp(WPARAM flags, LONG x, LONG y) {
    const int hit = HitTest(x, y);
    const int pressed = m_pressed;
    // The press is forgotten before the hover is worked out again, and the button's flag is masked
    // out because the mouse button is now up. The action comes last, when the panel's own state is
    // already settled.
    m_pressed = -1;
    OnMouseMove(flags & ~WPARAM(MK_LBUTTON), x, y);
    // A release counts only on the button where the press began, so sliding off before letting go
    // cancels the click.
    if (pressed < 0 || hit != pressed || !m_inn)
        return 1;
    if (hit == 0)
        m_inn->HireOrDismiss();
    else if (hit == 1)
        m_inn->Talk();
    else
        m_inn->Leave();
    return 1;
}

void CMercenaryListPanel::Draw() {
    if (!m_inn || !m_inn->IsShown())
        return;
    // Price and money left are worked out afresh before the buttons show them, so a change of
    // gold, hiring or selection appears at the next draw.
    m_inn->UpdateMoney();
    const CRect r = ScreenRect();
    const CRect origin = Parent() ? Parent()->ScreenRect() : CRect();
    LockBackBuffer();
    DrawIn(m_area.get(), r.left, r.top, r.Width(), r.Height());
    for (int i = 0; i < 3; ++i) {
        CRect b(Buttons[i]);
        b.OffsetRect(origin.left, origin.top);
        // The button looks pressed only while the pointer is still on it. Its texts then move down
        // by one pixel with the picture.
        const bool down = i == m_pressed && i == m_hovered;
        DrawIn((down ? m_on : m_off)[size_t(i)].get(), b.left, b.top, b.Width(), b.Height());
        const std::string caption = i == 0   ? m_inn->ButtonCaption()
                                    : i == 1 ? TextLine(CInnScreen::TalkLine)
                                             : TextLine(CInnScreen::LeaveLine);
        const WORD* colours = i == m_hovered ? Yellow() : Gold();
        if (!Font4)
            continue;
        // The talk button has a single line in its middle. The other two have a caption at a
        // quarter of the height and a number at three quarters: the chosen row's price on the
        // first, the money left on the last.
        if (i == 1) {
            Font4->DrawText((b.left + b.right) / 2, (b.top + b.bottom) / 2 + (down ? 1 : 0),
                            caption.c_str(), TextCentre | TextVCentre, colours);
            continue;
        }
        Font4->DrawText((b.left + b.right) / 2, b.top + b.Height() / 4 + (down ? 9 : 8),
                        caption.c_str(), TextCentre | TextVCentre, colours);
        // The first button's caption is empty when no mercenary with a unit is chosen; its price
        // is then left out too.
        if (!caption.empty()) {
            const std::string value = Number(i == 0 ? m_inn->Price() : m_inn->MoneyLeft());
            Font4->DrawText((b.left + b.right) / 2, b.top + 3 * b.Height() / 4 + (down ? 1 : 0),
                            value.c_str(), TextCentre | TextVCentre, colours);
        }
    }
    UnlockBackBuffer();
}

// --- CInnFigurePanel

DWORD CInnFigurePanel::BartenderWait() {
    return 3000 + DWORD(crt_rand()) / 16;
}

CInnFigurePanel::CInnFigurePanel(CInnScreen* inn)
    : CVisualObject(Id, 160, 0, 480, 480), m_inn(inn) {}

CInnFigurePanel::~CInnFigurePanel() = default;

void CInnFigurePanel::LoadPictures() {
    const std::string inn = kInn;
    m_background = ReadScreenPicture(inn + "CenterArea.bmp");
    m_manBack = ReadScreenPicture(inn + "manback.bmp");
    m_talkBack = ReadScreenPicture(inn + "ManBackTalk.bmp");
    m_edges[0] = ReadScreenPicture(inn + "LUOver.bmp");
    m_edges[1] = ReadScreenPicture(inn + "LDOver.bmp");
    m_edges[2] = ReadScreenPicture(inn + "RUOver.bmp");
    auto names = [](const char* pattern, int first, int last) {
        std::vector<std::string> list;
        char name[96];
        for (int i = first; i <= last; ++i) {
            std::snprintf(name, sizeof name, pattern, i);
            list.emplace_back(name);
        }
        return list;
    };
    m_candle.LoadAll(names("graphics\\interface\\inn\\candle\\t%.4d.bmp", 0, 9));
    m_cauldron.LoadAll(names("graphics\\interface\\inn\\cauldron\\t%.4d.bmp", 0, 20));
    m_breath.LoadAll(names("graphics\\interface\\inn\\tender\\breath\\br%.4d.bmp", 1, 24));
    m_drink.LoadAll(names("graphics\\interface\\inn\\tender\\drink\\dr%.4d.bmp", 1, 40));
    m_figures.clear();
    m_frames.clear();
    // One entry is added for each row even when its sprites cannot be read, so that m_figures and
    // m_frames share the rows' indices. The rows must therefore be built before this runs, and not
    // rebuilt without loading again.
    for (const CInnScreen::Row& row : m_inn->Rows()) {
        const CUnit* unit = m_inn->UnitOfRow(int(&row - m_inn->Rows().data()));
        char name[96];
        // A guest who is a composed human is shown with one of two shared hero sets, chosen by the
        // mage flag. Other rows have a set in a folder numbered after their npc.
        if (row.guest && unit && (unit->unitFlags & UnitFlagComposedHuman))
            std::snprintf(name, sizeof name, "graphics\\interface\\inn\\%s\\sprites.16a",
                          (unit->unitFlags & UnitFlagMage) ? "HeroMage" : "HeroFighter");
        else
            std::snprintf(name, sizeof name, "graphics\\interface\\inn\\Unit%d\\sprites.16a",
                          row.npc);
        m_figures.push_back(ReadFigures(name));
        m_frames.push_back(0);
    }
    m_tender = 0;
    // Nothing has been painted with these pictures yet, so the next step repaints the whole panel
    // instead of comparing frames.
    m_shownValid = false;
}

void CInnFigurePanel::FreePictures() {
    m_background.reset();
    m_manBack.reset();
    m_talkBack.reset();
    for (auto& e : m_edges)
        e.reset();
    for (CBitmapSequence* s : {&m_candle, &m_cauldron, &m_breath, &m_drink})
        s->FreeFrames();
    m_figures.clear();
    m_frames.clear();
    m_shownValid = false;
}

int CInnFigurePanel::HitTest(LONG x, LONG y) const {
    const CRect origin = Parent() ? Parent()->ScreenRect() : CRect();
    const int rows = std::min<int>(int(m_inn->Rows().size()), CInnScreen::Cells);
    for (int i = 0; i < rows; ++i) {
        CRect cell = CellRect(i);
        cell.OffsetRect(origin.left, origin.top);
        if (cell.PtInRect(CPoint(x, y)))
            return i;
    }
    return -1;
}

LRESULT CInnFigurePanel::OnLButtonDown(WPARAM, LONG x, LONG y) {
    const int row = HitTest(x, y);
    if (row >= 0)
        m_inn->SelectRow(row);
    return 1;
}

// The row is chosen first because both actions work on the selected row. Mercenaries fill the
// first rows, so the index alone tells whether to hire or to talk.
LRESULT CInnFigurePanel::OnLButtonDblClk(WPARAM flags, LONG x, LONG y) {
    const int row = HitTest(x, y);
    if (row < 0)
        return 1;
    OnLButtonDown(flags, x, y);
    if (row < m_inn->MercenaryRows())
        m_inn->HireOrDismiss();
    else
        m_inn->Talk();
    return 1;
}

// The stored frame is brought into the set's range; a row without sprites answers 0.
int CInnFigurePanel::FigureFrame(int row) const {
    const int frames = FigureFrames(row);
    return frames > 0 ? m_frames[size_t(row)] % frames : 0;
}

int CInnFigurePanel::FigureFrames(int row) const {
    if (row < 0 || size_t(row) >= m_figures.size() || size_t(row) >= m_frames.size() ||
        !m_figures[size_t(row)])
        return 0;
    return int(m_figures[size_t(row)]->FrameCount());
}

// The tick at which the earliest of the running clocks wants a draw. The distances match the tests
// in the step methods: one more than the limits of 100, 83 and 125 and than the bartender's wait,
// but exactly 10000 for the steam, which is tested with >=.
DWORD CInnFigurePanel::NextStepAt() const {
    // The bar steps after drawing: a step shows at the next draw.
    if (!m_clocksStarted || m_stepped)
        return m_drawn + 1;
    DWORD at = m_cycleClock + 101;
    // The difference is read as signed, so the comparison holds when the tick counter wraps. With
    // at = 0xFFFFFFF0 and due = 0x10 the difference is 32, so due counts as later although its
    // number is smaller.
    const auto sooner = [&at](DWORD due) {
        if (static_cast<LONG>(due - at) < 0)
            at = due;
    };
    sooner(m_tender == 0 ? m_tenderClock + m_wait + 1 : m_tenderClock + 84);
    sooner(m_steamClock + 10000);
    if (m_inn && m_inn->SelectedRow() >= 0)
        sooner(m_cellClock + 126);
    return at;
}

// Does what must show or sound in the draw about to happen: starts the clocks at the first call,
// wakes the bartender, and moves the chosen figure. The bar's own pictures move in
// StepAfterDrawing, with the same now.
void CInnFigurePanel::StepBeforeDrawing(DWORD now) {
    m_drawn = now;
    m_stepped = false;
    if (!m_clocksStarted) {
        m_clocksStarted = true;
        m_wait = BartenderWait();
        m_steamClock = m_cycleClock = m_tenderClock = m_cellClock = now;
    }
    if (now - m_steamClock >= 10000) {
        m_inn->PlaySound(CInnScreen::Steam);
        m_steamClock = now;
    }
    // m_tender is 0 at rest, 1 for the breath, 2 for the drink running forwards and 3 for the same
    // pictures running back. An odd wait starts the drink, an even one the breath with its two
    // sounds.
    if (m_tender == 0 && now - m_tenderClock > m_wait) {
        m_tender = (m_wait & 1) ? 2 : 1;
        if (m_tender == 1) {
            m_inn->PlaySound(CInnScreen::Chair);
            m_inn->PlaySound(CInnScreen::Breath);
        }
        m_tenderClock = now;
    }
    // Frame 30 sounds in both directions. Several draws may come while it stands; PlaySound
    // ignores a sound that is still playing. Frames passed over between two draws are handled in
    // StepAfterDrawing.
    if (m_tender >= 2 && m_drink.CurrentIndex() == 30)
        m_inn->PlaySound(CInnScreen::Drink);
    // The chosen figure shows the steps due since the last draw.
    const int selected = m_inn->SelectedRow();
    if (selected >= 0) {
        // The steps are taken off the clock even if the row has no sprites, so they do not pile
        // up. Only the chosen row's frame moves; the others keep the frame they had. With 10
        // frames, 3 steps from frame 8 lead to frame 1.
        const int steps = TakeSteps(m_cellClock, 125, now);
        const int rows = std::min<int>(int(m_inn->Rows().size()), CInnScreen::Cells);
        const CA16* set =
            size_t(selected) < m_figures.size() ? m_figures[size_t(selected)].get() : nullptr;
        if (selected < rows && m_inn->UnitOfRow(selected) && set && set->FrameCount() > 0) {
            int& frame = m_frames[size_t(selected)];
            frame = (frame + steps) % set->FrameCount();
        }
    }
}

// Moves the bar on after the picture was painted. m_stepped then makes NextStepAt ask for a draw
// right away, as the new frames are not on the screen yet.
void CInnFigurePanel::StepAfterDrawing(DWORD now) {
    // Every step due since the last draw, so that the bar keeps its pace at rest.
    for (int steps = TakeSteps(m_cycleClock, 100, now); steps > 0; --steps) {
        m_candle.Cycle();
        m_cauldron.Cycle();
        m_stepped = true;
    }
    for (int steps = m_tender != 0 ? TakeSteps(m_tenderClock, 83, now) : 0; steps > 0; --steps) {
        m_stepped = true;
        // Past its last frame the breath is wound back to the first, ready for the next round, and
        // a new wait is drawn. The drink needs no winding: state 3 has already walked it back when
        // Prev fails, and the gulp sounds there.
        if (m_tender == 1 && !m_breath.Next()) {
            while (m_breath.Prev()) {
            }
            m_tender = 0;
            m_wait = BartenderWait();
        } else if (m_tender == 2 && !m_drink.Next()) {
            m_tender = 3;
        } else if (m_tender == 3 && !m_drink.Prev()) {
            m_inn->PlaySound(CInnScreen::Gulp);
            m_tender = 0;
            m_wait = BartenderWait();
        }
        // TakeSteps has already moved the clock over all the steps, 84 ms each, so those not used
        // are given back. If 5 were due and the third ended the round, steps is 3 here and the
        // clock goes back by 2 * 84 = 168 ms.
        if (m_tender == 0) {
            // The wait for the next round starts from the step that ended this one.
            m_tenderClock -= DWORD(steps - 1) * 84;
            break;
        }
        // A frame stepped over still sounds its drink.
        if (steps > 1 && m_tender >= 2 && m_drink.CurrentIndex() == 30)
            m_inn->PlaySound(CInnScreen::Drink);
    }
}

// Paints from back to front: the bar and its moving parts, the cells, the edge strips over them,
// then the child panels. It changes no clock or frame, so it can run once for each changed area of
// a step with the same result.
void CInnFigurePanel::Paint() {
    const CRect r = ScreenRect();
    const CRect origin = Parent() ? Parent()->ScreenRect() : CRect();
    LockBackBuffer();
    DrawIn(m_background.get(), r.left, r.top, 320, 480);
    m_candle.Draw(r.left, r.top + 48);
    m_cauldron.Draw(r.left + 260, r.top + 160);
    if (m_tender != 0)
        (m_tender == 1 ? m_breath : m_drink).Draw(r.left + 80, r.top + 152);
    const int selected = m_inn->SelectedRow();
    if (selected >= 0) {
        // The cells outside the clipping rectangle are left out (their words may stand out of
        // them by a little).
        RECT clip;
        GetClipRect(&clip);
        const int rows = std::min<int>(int(m_inn->Rows().size()), CInnScreen::Cells);
        for (int i = 0; i < rows; ++i) {
            CRect reach = CellRect(i);
            reach.OffsetRect(origin.left, origin.top);
            // A figure is drawn from its cell's top left corner and may be larger than the cell,
            // so the test against the clipping rectangle uses both sizes joined. Testing the cell
            // alone would drop parts of a figure that reach into a repainted area.
            if (const CA16* set =
                    size_t(i) < m_figures.size() ? m_figures[size_t(i)].get() : nullptr)
                reach.UnionRect(reach, CRect(reach.left, reach.top,
                                             reach.left + set->GetWidth(FigureFrame(i)),
                                             reach.top + set->GetHeight(FigureFrame(i))));
            // Widened by 24 pixels on each side for texts that are wider than the cell.
            reach.InflateRect(kCellW / 2, 0);
            if (!Meets(reach, clip))
                continue;
            const CUnit* unit = m_inn->UnitOfRow(i);
            if (!unit)
                continue;
            CRect cell = CellRect(i);
            cell.OffsetRect(origin.left, origin.top);
            const bool mercenary = i < m_inn->MercenaryRows();
            DrawIn((mercenary ? m_manBack : m_talkBack).get(), cell.left, cell.top, kCellW, kCellH);
            const CA16* set = size_t(i) < m_figures.size() ? m_figures[size_t(i)].get() : nullptr;
            if (set && set->FrameCount() > 0)
                set->DrawOwn(cell.left, cell.top, m_frames[size_t(i)] % set->FrameCount(), 0,
                             FALSE);
            int count = 0, maximum = 0, price = 0;
            // Count, price and the hired mark belong to mercenaries only. RowPrice also fails for
            // a kind out of range, and then the figure stands without words.
            if (mercenary && m_inn->RowPrice(i, &count, &maximum, &price) && Font1) {
                char counts[32];
                std::snprintf(counts, sizeof counts, "%d/%d", count, maximum);
                Font1->DrawTextShadow(cell.right - 1, cell.top + 1, counts, TextRight,
                                      TextRampWhite, 1);
                Font1->DrawTextShadow(cell.left + 1, cell.bottom - 1 - Font1->LineHeight(),
                                      Number(price).c_str(), 0, TextRampYellow, 1);
                if (m_inn->IsHired(i))
                    Font1->DrawTextShadow((cell.left + cell.right) / 2,
                                          (cell.top + cell.bottom) / 2,
                                          TextLine(CInnScreen::HiredLine), TextCentre | TextVCentre,
                                          TextRampGreen, 1);
            }
        }
    }
    // The edges come after the cells so that they cover figures reaching into them. They are
    // placed from the inn's corner: two on the left at 160, two on the right at 464, each 16 wide,
    // split at height 238 like the columns beside them.
    DrawClear(m_edges[0].get(), origin.left + 160, origin.top, 16, 238);
    DrawClear(m_edges[1].get(), origin.left + 160, origin.top + 238, 16, 242);
    DrawClear(m_edges[2].get(), origin.left + 464, origin.top, 16, 238);
    CInfoWindow* info = m_inn->BorrowedInfoWindow();
    DrawClear(info && info->ShownObject() ? InterfaceArt.humanBackL.get()
                                          : InterfaceArt.textBackL.get(),
              origin.left + 464, origin.top + 238, 16, 242);
    UnlockBackBuffer();
    // Remembers the frames just painted; AddChangedAreas compares the next ones with them. It must
    // be set before StepAfterDrawing moves the pictures, or the change would be taken as already
    // shown.
    m_shown = Showing();
    m_shownValid = true;
    DrawChildrenInClip();
}

// The frames a paint would show now. A row whose unit is gone is marked -1, so its vanishing
// counts as a change. With no row chosen the list is empty, and its different length makes the
// whole panel be repainted.
CInnFigurePanel::Shown CInnFigurePanel::Showing() const {
    Shown shown;
    shown.candle = m_candle.CurrentFrame();
    shown.cauldron = m_cauldron.CurrentFrame();
    if (m_tender != 0)
        shown.tender = (m_tender == 1 ? m_breath : m_drink).CurrentFrame();
    if (m_inn->SelectedRow() >= 0) {
        const int rows = std::min<int>(int(m_inn->Rows().size()), CInnScreen::Cells);
        for (int i = 0; i < rows; ++i)
            shown.frames.push_back(m_inn->UnitOfRow(i) ? FigureFrame(i) : -1);
    }
    return shown;
}

RECT CInnFigurePanel::FrameRect(const CBmp64k* frame, LONG x, LONG y) const {
    if (!frame)
        return RECT{0, 0, 0, 0};
    const CRect r = ScreenRect();
    return RECT{r.left + x, r.top + y, r.left + x + frame->GetWidth(0),
                r.top + y + frame->GetHeight(0)};
}

// The cell joined with the pixels the given frame draws, so parts of a figure standing out of the
// cell are repainted too. For frame -1 it is the cell alone.
RECT CInnFigurePanel::CellArea(int row, int frame) const {
    const CRect origin = Parent() ? Parent()->ScreenRect() : CRect();
    CRect cell = CellRect(row);
    cell.OffsetRect(origin.left, origin.top);
    const CA16* set = size_t(row) < m_figures.size() ? m_figures[size_t(row)].get() : nullptr;
    if (set && frame >= 0) {
        CRect drawn(set->DrawnBounds(frame));
        drawn.OffsetRect(cell.left, cell.top);
        if (!drawn.IsRectEmpty())
            cell.UnionRect(cell, drawn);
    }
    return cell;
}

void CInnFigurePanel::AddChangedAreas(CStepAreas& areas) const {
    const CRect panel = ScreenRect();
    // Within the panel, and out of the tips panel's cover (what changes under it does not show).
    const auto add = [&](const RECT& r) { m_tipsCover.AddUncovered(areas, r, panel); };
    const Shown now = Showing();
    if (!m_shownValid || now.frames.size() != m_shown.frames.size()) {
        add(panel);
        return;
    }
    // Both the old and the new picture's place are added: the old one has to be cleared and the
    // new one drawn, and their sizes may differ. At the start or end of the bartender's action one
    // of them is null and gives an empty rectangle.
    const auto picture = [&](const CBmp64k* was, const CBmp64k* is, LONG x, LONG y) {
        if (was != is) {
            add(FrameRect(was, x, y));
            add(FrameRect(is, x, y));
        }
    };
    picture(m_shown.candle, now.candle, 0, 48);
    picture(m_shown.cauldron, now.cauldron, 260, 160);
    picture(m_shown.tender, now.tender, 80, 152);
    for (size_t i = 0; i < now.frames.size(); ++i)
        if (now.frames[i] != m_shown.frames[i]) {
            add(CellArea(int(i), m_shown.frames[i]));
            add(CellArea(int(i), now.frames[i]));
        }
}

// The whole panel in the fixed order: steps that must show now, paint, then the steps for the next
// draw. All use one time, so no step falls between the two halves.
void CInnFigurePanel::Draw() {
    if (!m_inn || !m_inn->IsShown())
        return;
    const DWORD now = timeGetTime();
    StepBeforeDrawing(now);
    Paint();
    m_tipsCover.FindOnce();
    StepAfterDrawing(now);
}

void CInnFigurePanel::SetTips(CVisualObject* tips) {
    m_tipsCover.Set(tips);
}

void CInnFigurePanel::DrawStep() {
    if (!m_inn || !m_inn->IsShown() || TestFlags(VoHidden))
        return;
    // The changed areas are found after the chosen figure has moved and before the bar moves
    // again. They thus hold the bar's steps made after the last draw together with the figure's
    // steps made now.
    const DWORD now = timeGetTime();
    StepBeforeDrawing(now);
    CStepAreas areas;
    AddChangedAreas(areas);
    areas.DrawAndPresent([this] { Paint(); });
    StepAfterDrawing(now);
}

// --- CInnScreen

int CInnScreen::PriceStep(int mission) {
    static constexpr int kSteps[] = {10,  15,  20,   40,   60,   80,   100,
                                     600, 800, 1000, 6000, 8000, 10000};
    const int tens = mission / 10;
    return tens >= 3 && tens <= 15 ? kSteps[tens - 3] : 0;
}

CInnScreen::CInnScreen(LONG id, const RECT& rect) : CPanel(id, rect) {
    CInnScreen::CreateChildren();
}

CInnScreen::~CInnScreen() {
    // The information window is the column's: it must not go with the children.
    if (m_info)
        RemoveChild(m_info);
    m_info = nullptr;
}

void CInnScreen::CreateChildren() {
    // A second call finds the panels there and adds none. The constructor already calls this
    // method, so the panel pointers are set from the start.
    if (m_picturePanel)
        return;
    m_picturePanel = new CInnPicturePanel(this);
    m_buttons = new CMercenaryListPanel(this);
    m_figures = new CInnFigurePanel(this);
    AddChild(m_picturePanel);
    AddChild(m_buttons);
    AddChild(m_figures);
}

// Rows keep ids, not pointers, so the unit is looked up at each call and may be null when it has
// left the world. A guest made for the visit is found by npc number in m_guestUnits, which owns
// it; a guest already in the world is found by id like a mercenary.
CUnit* CInnScreen::UnitOfRow(int row) const {
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    const Row& r = m_rows[size_t(row)];
    if (r.guest) {
        const auto made = m_guestUnits.find(r.npc);
        if (made != m_guestUnits.end())
            return made->second.get();
    }
    CUnit* unit = m_view ? AsUnit(m_view->ObjectAt(r.unitId)) : nullptr;
    // The id may have gone to another unit: only a unit of the row's own kind answers.
    if (unit && !r.guest && unit->npcId != r.npc)
        return nullptr;
    return unit;
}

// A sound still running is not started again. Draws can therefore ask for the looping water each
// time and get it once.
void CInnScreen::PlaySound(Sound s, bool loop) {
    const auto& sound = m_sounds[size_t(s)];
    if (!sound || sound->IsPlaying())
        return;
    sound->Play(SoundSettings.SoundSfxPos, 0, loop ? 1 : 0, kPriority, 0);
}

void CInnScreen::DeleteTips() {
    if (!m_tips)
        return;
    // The member and the cover's pointer are cleared and the panel is taken from its parent before
    // the delete, so that nothing still points to it afterwards.
    CTipsPanel* tips = m_tips;
    m_tips = nullptr;
    m_figures->SetTips(nullptr);
    m_figures->RemoveChild(tips);
    delete tips;
}

void CInnScreen::ReturnInfoWindow() {
    ::ReturnInfoWindow(*this, m_info);
}

// Mercenaries come first and guests after them; m_mercenaryRows marks the border that the other
// methods test. Both stop at Cells rows. Without a battle view there are no rows at all.
void CInnScreen::BuildRows() {
    m_rows.clear();
    m_guestUnits.clear();
    CCampaign& campaign = TheCampaign();
    std::vector<WORD> kinds;
    for (WORD kind : campaign.innMercenaries)
        if (kind >= 1 && kind <= MercenaryKinds && campaign.IsMercenaryEnabled(kind))
            kinds.push_back(kind);
    CPartyList army;
    if (m_view)
        army.RebuildArmy(*m_view, kinds, campaign);
    for (CUnit* unit : army.army) {
        if (int(m_rows.size()) >= Cells)
            break;
        m_rows.push_back({unit->id, unit->npcId, false, -1});
    }
    m_mercenaryRows = int(m_rows.size());
    // The guests and their missions are two lists matched by index, so only the length they share
    // is used. Each row keeps its j, because skipped guests make row numbers and list indices
    // differ.
    const size_t guests = std::min(campaign.innNpcs.size(), campaign.innMissions.size());
    for (size_t j = 0; j < guests && int(m_rows.size()) < Cells && m_view; ++j) {
        const int npc = campaign.innNpcs[j];
        // The guest's unit in the world, else a figure made for the visit; a guest the
        // catalogue lacks has no row.
        NpcUnit guest = GetNpcUnit(*m_view, npc);
        CUnit* unit = guest.made ? guest.made.get() : guest.unit;
        if (!unit)
            continue;
        m_rows.push_back({unit->id, npc, true, int(j)});
        // The map takes over the made unit, which would otherwise be destroyed at the end of this
        // pass and leave its row without a unit.
        if (guest.made)
            m_guestUnits[npc] = std::move(guest.made);
    }
}

void CInnScreen::Activate() {
    MousePointer.SetTooltipsEnabled(false);
    CMainWindow* window = GetMainWindow();
    m_view = window ? dynamic_cast<CBattleView*>(window->BattleView) : nullptr;
    m_info = window ? dynamic_cast<CInfoWindow*>(window->InfoWindow) : nullptr;
    LendInfoWindow(*this, m_info, m_view);
    DeleteTips();
    if (GameOptions.TipsMode) {
        std::string tip;
        ReadGameText("main\\text\\tips\\inn.txt", &tip);
        m_tips = new CTipsPanel(TipsId, CRect(0, 0, 312, 200), tip.c_str());
        m_figures->AddChild(m_tips);
        m_figures->SetTips(m_tips);
    }
    // The rows come before the selection and the pictures: the first mercenary is chosen when
    // there is one, and LoadPictures reads sprites row by row.
    BuildRows();
    m_selected = m_mercenaryRows > 0 ? 0 : -1;
    // The party's heroes, the own hero chosen.
    m_heroes.clear();
    m_selectedHero = -1;
    if (m_view) {
        CPartyList party;
        party.Rebuild(*m_view);
        for (CUnit* hero : party.heroes)
            m_heroes.push_back(hero->id);
        m_selectedHero = party.FindMainHero();
        m_view->HandleMessage(MsgCancelCommand, 0, 0);
        if (m_selectedHero >= 0) {
            CUnit* hero = party.heroes[size_t(m_selectedHero)];
            hero->SetSelected(1);
            m_view->CountPlayerObjects();
            hero->unitFlags |= UnitFlagPortraitStale;
        }
    }
    m_figures->LoadPictures();
    m_buttons->LoadPictures();
    m_picturePanel->LoadPictures();
    m_queued.clear();
    m_figureIds.clear();
    m_infoPictures.clear();
    for (size_t i = 0; i < m_sounds.size(); ++i)
        LoadUiSound(m_sounds[i], kSoundFiles[i]);
    // Set once rows and pictures are ready and before the first Redraw, as Draw returns at once
    // while it is false.
    m_shown = true;
    m_redraw.Invalidate();
    UpdateCaption();
    // The whole screen is blacked and presented first, so nothing of the previous screen stays
    // around the inn.
    if (IsDisplayReady() && LockBackBuffer()) {
        FillRect(0, 0, ScreenWidth, ScreenHeight, 0);
        UnlockBackBuffer();
        PresentScreen();
    }
    CPanel::Activate();
    Redraw();
    PlaySound(Enter);
    SelectGameCursor(CursorDefault);
    MousePointer.SetTooltipsEnabled(true);
}

void CInnScreen::Deactivate(UINT result) {
    if (!IsActive())
        return;
    Redraw();
    CCampaign& campaign = TheCampaign();
    // The missions heard of in talks are taken here, at the close. The check above lets a repeated
    // call return before it takes them again.
    for (int mission : m_queued)
        campaign.TakeMission(mission);
    m_queued.clear();
    m_guestUnits.clear();
    if (m_view)
        m_view->SendWords56();
    // The screen counts as hidden before the tips, pictures and rows it draws from are freed.
    m_shown = false;
    ReturnInfoWindow();
    DeleteTips();
    m_buttons->FreePictures();
    m_figures->FreePictures();
    m_picturePanel->FreePictures();
    for (auto& s : m_sounds)
        StopUiSound(s);
    m_rows.clear();
    m_heroes.clear();
    m_figureIds.clear();
    m_infoPictures.clear();
    m_selected = -1;
    CPanel::Deactivate(result);
}

void CInnScreen::Draw() {
    if (!m_shown || TestFlags(VoHidden))
        return;
    CPanel::Draw();
    PlaySound(Water, true);
}

LRESULT CInnScreen::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Noted before the switch, so that the message at hand already counts when the draw message
    // decides whether to draw and how much.
    m_redraw.Note(message);
    switch (message) {
    case WM_DRAWFRAME: {
        // At rest the inn draws when its bar or the chosen figure steps, or when something
        // came; under a dialog it draws nothing and draws whole once the dialog has gone.
        CMainWindow* window = GetMainWindow();
        if (!IsActive() || !window || window->ScreenFlags != ScreenInn) {
            // Marked for a whole draw while the inn is covered or inactive, since what lay over it
            // has overwritten the places a step would leave alone.
            m_redraw.Invalidate();
        } else if (const bool clocks = m_redraw.OnlyClocksDue(); m_redraw.Take(timeGetTime())) {
            // A step of the bar or of the chosen figure draws the places of the figures' panel
            // it changed (the panel lies over the others and draws its own background, the tips
            // in it included).
            if (clocks) {
                m_figures->DrawStep();
                PlaySound(Water, true);
            } else {
                Redraw();
            }
            // Asked after the drawing, because the answer depends on the clocks and on m_stepped,
            // which the draw has just changed.
            m_redraw.DueAtTick(m_figures->NextStepAt());
        }
        break;
    }
    case kPreviousHero:
        NextHero(-1);
        break;
    case kNextHero:
        NextHero(1);
        break;
    case CMD_CLOSETIPS:
        DeleteTips();
        break;
    default:
        break;
    }
    return CPanel::HandleMessage(message, wParam, lParam);
}

LRESULT CInnScreen::OnMouseMove(WPARAM, LONG x, LONG y) {
    // The button panel's own mouse handler sets the hover; once the pointer has left the column,
    // this call puts the light out.
    if (!m_buttons->ScreenRect().PtInRect(CPoint(x, y)))
        m_buttons->ClearHover();
    return 0;
}

LRESULT CInnScreen::OnKeyDown(WPARAM key) {
    if (key == kEscape) {
        Leave();
        return 1;
    }
    return 0;
}

void CInnScreen::NextHero(int step) {
    if (!m_view || m_heroes.empty())
        return;
    m_view->HandleMessage(MsgCancelCommand, 0, 0);
    const int n = int(m_heroes.size());
    // Wraps at both ends. The remainder of a negative number is negative in C++, hence the added
    // n: with 3 heroes, going back from 0 gives (-1 + 3) % 3 = 2.
    m_selectedHero = ((m_selectedHero + step) % n + n) % n;
    if (CUnit* hero = AsUnit(m_view->ObjectAt(m_heroes[size_t(m_selectedHero)]))) {
        hero->SetSelected(1);
        hero->unitFlags |= UnitFlagPortraitStale;
    }
    m_view->CountPlayerObjects();
}

// Price = factor * (base + price for each unit * count). In mission 50 the factor is 20; with base
// 10, 3 for each unit and a count of 4 it is 20 * 22 = 440. The sum is made in 64 bits and cut to
// the largest int. When it returns false the outputs are left untouched.
bool CInnScreen::RowPrice(int row, int* count, int* maximum, int* price) const {
    if (row < 0 || row >= m_mercenaryRows)
        return false;
    const CUnit* unit = UnitOfRow(row);
    const int kind = m_rows[size_t(row)].npc;
    if (!unit || kind < 1 || kind > MercenaryKinds)
        return false;
    const CCampaign& campaign = TheCampaign();
    *count = campaign.mercenaryCounts[size_t(kind - 1)];
    *maximum = campaign.mercenaryMaxima[size_t(kind - 1)];
    // The host sends the base price and the price of each unit with the unit.
    const long long p = static_cast<long long>(PriceStep(campaign.number)) *
                        (unit->extraByteB + static_cast<long long>(unit->extraByteA) * *count);
    *price = static_cast<int>(std::min<long long>(p, 0x7FFFFFFF));
    return true;
}

bool CInnScreen::IsHired(int row) const {
    if (row < 0 || row >= m_mercenaryRows)
        return false;
    const int kind = m_rows[size_t(row)].npc;
    // Kinds count from 1 and the campaign's arrays from 0. The range is tested first, so a kind
    // outside it never reaches the array.
    return kind >= 1 && kind <= MercenaryKinds && TheCampaign().hired[size_t(kind - 1)] != 0;
}

void CInnScreen::UpdateMoney() {
    int count = 0, maximum = 0, price = 0;
    // The chosen row's price is stored before the loop below uses the same variables for the other
    // rows.
    m_price = RowPrice(m_selected, &count, &maximum, &price) ? price : 0;
    const CPlayer* own = m_view ? m_view->OwnPlayer() : nullptr;
    // The prices of the hired rows are taken off the player's gold. With 1000 gold and hired rows
    // at 440 and 300 the money left is 260. It may fall below zero; the sum is 64 bits wide and is
    // cut at the low end to fit an int.
    long long left = own ? own->gold : 0;
    for (int row = 0; row < m_mercenaryRows; ++row)
        if (IsHired(row) && RowPrice(row, &count, &maximum, &price))
            left -= price;
    m_moneyLeft = static_cast<int>(std::max<long long>(left, -0x7FFFFFFF));
}

void CInnScreen::UpdateCaption() {
    if (m_selected >= 0 && m_selected < m_mercenaryRows && UnitOfRow(m_selected))
        m_caption = TextLine(IsHired(m_selected) ? DismissLine : HireLine);
    else
        m_caption.clear();
}

// A row past the list or the cells is ignored and the old choice stays. A negative row is accepted
// and leaves nothing chosen.
void CInnScreen::SelectRow(int row) {
    if (row >= int(m_rows.size()) || row >= Cells)
        return;
    m_selected = row;
    UpdateCaption();
    PlaySound(Select);
}

bool CInnScreen::Hire() {
    int count = 0, maximum = 0, price = 0;
    if (!RowPrice(m_selected, &count, &maximum, &price))
        return false;
    // Worked out again here, so the test does not rest on the figures of the last draw. Money
    // equal to the price is enough: with 440 left a row at 440 can be hired, with 439 it sounds
    // too dear.
    UpdateMoney();
    if (m_moneyLeft < price) {
        PlaySound(TooDear);
        return false;
    }
    const bool hired = TheCampaign().HireMercenary(m_rows[size_t(m_selected)].npc) != 0;
    PlaySound(HireSound);
    UpdateCaption();
    return hired;
}

// Needs no money test. Once the kind is no longer marked as hired, the next UpdateMoney stops
// taking its price off.
bool CInnScreen::Dismiss() {
    if (m_selected < 0 || m_selected >= m_mercenaryRows || !UnitOfRow(m_selected))
        return false;
    const bool dismissed = TheCampaign().DismissMercenary(m_rows[size_t(m_selected)].npc) != 0;
    PlaySound(DismissSound);
    UpdateCaption();
    return dismissed;
}

// For a guest IsHired is false and Hire then fails in RowPrice, so nothing happens and no sound is
// played.
void CInnScreen::HireOrDismiss() {
    if (IsHired(m_selected))
        Dismiss();
    else
        Hire();
}

void CInnScreen::Talk() {
    if (!UnitOfRow(m_selected))
        return;
    const Row& row = m_rows[size_t(m_selected)];
    char name[64];
    if (!row.guest) {
        // The name holds at least two digits: mercenary 3 gives "inn\\mercenary\\npc03". A guest's
        // name adds the mission: guest 7 with mission 0 during mission 50 gives
        // "inn\\NPC\\npc07m50".
        std::snprintf(name, sizeof name, "inn\\mercenary\\npc%02d", row.npc);
    } else {
        const CCampaign& campaign = TheCampaign();
        const size_t j = size_t(row.guestIndex);
        if (j >= campaign.innMissions.size())
            return;
        const int mission = campaign.innMissions[j];
        std::snprintf(name, sizeof name, "inn\\NPC\\npc%02dm%d", row.npc,
                      mission != 0 ? mission : campaign.number);
        // A guest's own mission is only queued here; Deactivate takes it. Mission 0 stands for no
        // mission and merely makes the name use the current one.
        if (mission != 0)
            m_queued.push_back(mission);
    }
    // Calling an empty std::function throws, so the handler is tested first.
    if (InnTalk())
        InnTalk()(name);
    PlaySound(TalkSound);
}

void CInnScreen::Leave() {
    // OK goes to the inn itself first, and only then is the main window asked for the town.
    HandleMessage(CMD_OK, 0, 0);
    PostToMainWindow(CommandTown, 0, 0);
}

const CPortrait* CInnScreen::FigureOf(CUnit& unit) {
    m_figureIds.insert(unit.id);
    return &UnitPortrait(unit);
}

const CBmp64k* CInnScreen::InfoPictureOf(const CUnit& unit) {
    const CUnitDesc* desc = unit.Desc();
    if (!desc || desc->infoPicture.empty())
        return nullptr;
    // Pictures are kept by name, so units with the same picture share one and later draws do not
    // read the file again. A failed read leaves a null entry and is tried again at the next call.
    // The cache owns the picture; the pointer holds until Activate or Deactivate clears it.
    auto& picture = m_infoPictures[desc->infoPicture];
    if (!picture)
        picture = ReadScreenPicture("graphics\\infowindow\\" + desc->infoPicture + ".bmp");
    return picture.get();
}
