/*
 * Runs the two clickable panels of the shop screen: the shopkeeper before his shelves, and the
 * buttons that carry out a deal. Both keep a pointer to the owner screen and send it their
 * results, such as a chosen shelf, a purchase or a return of the dragged item. The shopkeeper's
 * panel advances by a clock: StepIfDue moves flags and counters, Showing turns them into pictures
 * with places, and Paint draws those and remembers them. AddChangedAreas compares that memory with
 * the present state, so only what differs needs redrawing. The button panel has no clock; mouse
 * messages set its pressed and lit buttons, and Draw reads them.
 */
#include "campaign/shop/shoppanels.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "campaign/shop/shopitems.h"
#include "campaign/shop/shopscreen.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/panelcover.h"
#include "frontend/screenfiles.h"
#include "platform/clock.h"
#include "platform/winmsg.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/stepareas.h"

namespace {

// Milliseconds between animation steps.
constexpr DWORD kStepPeriod = 100;
// The turn's counter starts at 0 and is stopped at kTurnEnd, before the modulo by kTurnFrames can
// wrap it.
constexpr int kTurnFrames = 30;
constexpr int kTurnEnd = 28;
constexpr int kNodSteps = 12;
// Where the shopkeeper stands, relative to the panel.
constexpr LONG kKeeperX = 113, kKeeperY = 112;
// The refining plates of buttons 0 and 3.
constexpr RECT kCancelPlates[2] = {{515, 15, 590, 35}, {494, 35, 635, 67}};
// Relative to the owner screen, as HitButton subtracts its origin first. Each button is a wide
// plate joined to a narrow one: cancel has the narrow one above, leave has it below.
constexpr RECT kLeavePlates[2] = {{494, 160, 614, 192}, {515, 192, 590, 212}};
constexpr int kButtonLines[4] = {72, 70, 71, 73};

// Right and bottom edges are outside, so rectangles that share an edge never both claim a point.
bool Inside(const RECT& r, LONG x, LONG y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

std::unique_ptr<CBmp64k> Picture(const std::string& name) {
    return ReadScreenPicture(name);
}

// A null picture draws nothing, so callers need not test what they loaded.
void DrawPicture(const std::unique_ptr<CBmp64k>& p, LONG x, LONG y) {
    if (p)
        p->DrawOwn(x, y, 0, 0, FALSE);
}

// True while an item hangs on the pointer; the panels then take a click as part of the drag and
// not as a command.
bool Carrying() {
    CMainWindow* w = GetMainWindow();
    return w && w->DragItem;
}

std::string Figure(LONG value) {
    std::string text = std::to_string(value);
    InsertThousandsSeparators(text);
    return text;
}

} // namespace

// --- The shopkeeper

CShopkeeperPanel::CShopkeeperPanel(LONG id, const RECT& rect, CShopScreen* owner)
    : CVisualObject(id, rect), m_owner(owner) {
    m_stepClock = GetTickCount() - kStepPeriod;
    m_idleClock = GetTickCount();
}

CShopkeeperPanel::~CShopkeeperPanel() = default;

void CShopkeeperPanel::LoadArt() {
    FreeArt();
    m_frame = Picture("graphics\\interface\\ShopFrame.bmp");
    m_interior = Picture("graphics\\interface\\shopanim\\ShopMain.bmp");
    m_pose = Picture("movies\\shopanim\\Pose2-3\\1.bmp");
}

// m_turnFrame points into m_turnFrames without owning, so it must be cleared along with them.
// m_shown holds bare picture pointers too; marking it invalid keeps AddChangedAreas from comparing
// against freed pictures.
void CShopkeeperPanel::FreeArt() {
    m_frame.reset();
    m_interior.reset();
    m_pose.reset();
    m_turnFrame = nullptr;
    for (auto& f : m_turnFrames)
        f.reset();
    m_turnRead = {};
    m_shownValid = false;
    for (auto& shelf : m_shelfFrames)
        for (auto& f : shelf)
            f.reset();
    for (auto& f : m_nod)
        f.reset();
    for (auto& f : m_shake)
        f.reset();
}

// Puts back only the state; loaded pictures stay, and so does the last m_idleWait.
void CShopkeeperPanel::ResetAnimation() {
    // Each visit starts with a step due and the shopkeeper standing a while.
    m_stepClock = GetTickCount() - kStepPeriod;
    m_idleClock = GetTickCount();
    m_flags = 0;
    m_counter = 0;
    m_shelfStates = {};
    m_turnFrame = nullptr;
    m_shownValid = false;
}

// Reads each frame of the turn on first use. m_turnRead is kept apart from the picture so that a
// file that gave none is not tried again at every turn. A counter beyond the array, or a negative
// one turned huge by the cast, gives null.
const CBmp64k* CShopkeeperPanel::TurnFrame(int counter) {
    const size_t f = size_t(counter);
    if (f >= m_turnFrames.size())
        return nullptr;
    if (!m_turnRead[f]) {
        char name[64];
        std::snprintf(name, sizeof name, "movies\\shopanim\\Pose2-3\\%d.bmp", counter + 1);
        m_turnFrames[f] = Picture(name);
        m_turnRead[f] = true;
    }
    return m_turnFrames[f].get();
}

// Folders count down while shelves count up: shelf 0 reads from 04 and shelf 3 from 01. Files
// count from 1, so frame 2 of shelf 1 is 03\3.bmp.
void CShopkeeperPanel::LoadShelfFrames(int shelf) {
    char name[96];
    for (int f = 0; f < 11; ++f) {
        std::snprintf(name, sizeof name, "graphics\\interface\\shopanim\\%.2d\\%d.bmp", 4 - shelf,
                      f + 1);
        m_shelfFrames[size_t(shelf)][size_t(f)] = Picture(name);
    }
}

// Returns false, with nothing changed, for an index out of range or the shelf already chosen. The
// old shelf must be read from the owner before SetShelf replaces it, since its closing depends on
// it.
bool CShopkeeperPanel::SelectShelf(int shelf) {
    if (shelf < 0 || shelf >= ShopShelves || shelf == m_owner->Shelf())
        return false;
    m_owner->PlaySound(CShopScreen::ShelfChange, true);
    // 100 is not a shelf index, so there is no shelf to close and m_shelfStates must not be
    // indexed with it; all four shelf bits are cleared instead.
    if (m_owner->Shelf() == 100) {
        m_flags &= ~0xFu;
        m_shelfStates = {};
    } else {
        // The old shelf keeps its flag, shows frame 9 until the next step, and is then raised to
        // 10, where Step drops the flag and frees its frames.
        m_shelfStates[size_t(m_owner->Shelf())] = 9; // it closes
    }
    m_flags |= 1u << shelf;
    LoadShelfFrames(shelf);
    m_shelfStates[size_t(shelf)] = 0;
    m_owner->SetShelf(shelf);
    m_owner->Stock()->SetFirstVisible(0);
    return true;
}

// Breaks off a turn or a shake, as the three movements exclude each other. Frame 0 is the resting
// pose, so the nod starts from where he stands; the Yes folder supplies files 2 to 12 for the
// rest.
void CShopkeeperPanel::StartYes() {
    m_flags = (m_flags & ~unsigned(Turning | Shaking)) | Nodding;
    m_counter = 0;
    m_turnFrame = nullptr;
    m_nod[0] = Picture("movies\\shopanim\\Pose2-3\\1.bmp");
    char name[64];
    for (int f = 1; f < kNodSteps; ++f) {
        std::snprintf(name, sizeof name, "movies\\shopanim\\Yes\\%d.bmp", f + 1);
        m_nod[size_t(f)] = Picture(name);
    }
}

// The counterpart of StartYes with the No pictures; Step ends both by the same count.
void CShopkeeperPanel::StartNo() {
    m_flags = (m_flags & ~unsigned(Turning | Nodding)) | Shaking;
    m_counter = 0;
    m_turnFrame = nullptr;
    m_shake[0] = Picture("movies\\shopanim\\Pose2-3\\1.bmp");
    char name[64];
    for (int f = 1; f < kNodSteps; ++f) {
        std::snprintf(name, sizeof name, "movies\\shopanim\\No\\%d.bmp", f + 1);
        m_shake[size_t(f)] = Picture(name);
    }
}

// One tick of the animation, drawing nothing. Shelves move independently of the shopkeeper, who
// does at most one of turning, nodding or shaking.
void CShopkeeperPanel::Step() {
    const DWORD now = GetTickCount();
    // The shopkeeper's sounds.
    m_owner->ShowIdleLine();
    for (int s = 0; s < ShopShelves; ++s) {
        if (!(m_flags & (1u << s)))
            continue;
        // An opening shelf runs 1, 2, 3 up to 8, then goes back to 3, so frames 0 to 2 show only
        // once. Only SelectShelf sets 9 and leaves it standing, which is how the state reaches 10
        // here.
        int& state = m_shelfStates[size_t(s)];
        ++state;
        if (state == 9)
            state = 3; // frames 3 to 8 repeat while the shelf is chosen
        else if (state >= 10) {
            m_flags &= ~(1u << s);
            state = 0;
            for (auto& f : m_shelfFrames[size_t(s)])
                f.reset();
        }
    }
    // The counter moves on to 1 in this same step, because frame 0 of the turn is the resting pose
    // already on the screen.
    if (!(m_flags & (Turning | Nodding | Shaking)) && now - m_idleClock >= m_idleWait) {
        m_flags |= Turning;
        m_counter = 0;
    }
    if (m_flags & Turning) {
        m_counter = (m_counter + 1) % kTurnFrames;
        m_turnFrame = TurnFrame(m_counter);
        if (m_counter == kTurnEnd) {
            m_flags &= ~unsigned(Turning);
            m_turnFrame = nullptr;
            m_idleClock = now;
            // The next turn waits 5 to 9 seconds, in whole seconds: a remainder of 3 gives 8000
            // ms. A nod or shake restarts the idle clock but keeps the wait drawn here.
            m_idleWait = 5000 + 1000 * DWORD(std::rand() % 5);
            m_counter = 0;
        }
    } else if (m_flags & (Nodding | Shaking)) {
        // Counts 1 to 11 are shown; at 12 the frames are freed and he rests again. StartYes and
        // StartNo load them anew each time.
        if (++m_counter >= kNodSteps) {
            auto& frames = (m_flags & Nodding) ? m_nod : m_shake;
            for (auto& f : frames)
                f.reset();
            m_flags &= ~unsigned(Nodding | Shaking);
            m_idleClock = now;
            m_counter = 0;
        }
    }
}

DWORD CShopkeeperPanel::NextStepAt() const {
    return m_stepClock + kStepPeriod;
}

bool CShopkeeperPanel::StepIfDue() {
    const DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps to 0. A late call makes one
    // step, not several, because the clock is set to now and missed periods are dropped.
    if (now - m_stepClock <= kStepPeriod - 1)
        return false;
    m_stepClock = now;
    Step();
    return true;
}

std::array<CShopkeeperPanel::Shown, CShopkeeperPanel::ShownPlaces>
CShopkeeperPanel::Showing() const {
    // One entry per shelf, then the shopkeeper last, so that Paint draws him over the shelves.
    // Entries with no picture stay empty.
    std::array<Shown, ShownPlaces> shown;
    const auto place = [](const CBmp64k* picture, int key, LONG x, LONG y) {
        return picture ? Shown{picture,
                               key,
                               {x, y, x + picture->GetWidth(0), y + picture->GetHeight(0)}}
                       : Shown{};
    };
    const CRect s = ScreenRect();
    const CRect o = m_owner->ScreenRect();
    for (int sh = 0; sh < ShopShelves; ++sh) {
        if (!(m_flags & (1u << sh)))
            continue;
        const int state = m_shelfStates[size_t(sh)];
        if (state >= 0 && state < 11)
            shown[size_t(sh)] = place(m_shelfFrames[size_t(sh)][size_t(state)].get(), state,
                                      o.left + ShelfPictures[size_t(sh)].left,
                                      o.top + ShelfPictures[size_t(sh)].top);
    }
    const LONG kx = s.left + kKeeperX, ky = s.top + kKeeperY;
    // Computed before the movement is known, and a turn's counter runs up to 27, so it is limited
    // to 11 to stay within the nod and shake arrays.
    const size_t c = size_t(std::min(m_counter, kNodSteps - 1));
    // The keys keep the movements apart: 0 at rest, from 100 turning, from 200 nodding, from 300
    // shaking. A movement whose frame is missing falls back to the resting pose, so he does not
    // vanish for a step.
    Shown& keeper = shown[ShownPlaces - 1];
    if ((m_flags & Turning) && m_turnFrame)
        keeper = place(m_turnFrame, 100 + m_counter, kx, ky);
    else if ((m_flags & Nodding) && m_nod[c])
        keeper = place(m_nod[c].get(), 200 + int(c), kx, ky);
    else if ((m_flags & Shaking) && m_shake[c])
        keeper = place(m_shake[c].get(), 300 + int(c), kx, ky);
    else
        keeper = place(m_pose.get(), 0, kx, ky);
    return shown;
}

void CShopkeeperPanel::AddChangedAreas(CStepAreas& areas, const RECT& bound) const {
    // Within the bound, and out of the tips panel's cover (what changes under it does not show).
    const auto add = [&](const RECT& r) { m_tipsCover.AddUncovered(areas, r, bound); };
    // Without a valid record of the last paint nothing can be compared, so the whole bound is
    // redrawn.
    if (!m_shownValid) {
        add(bound);
        return;
    }
    const std::array<Shown, ShownPlaces> now = Showing();
    for (size_t i = 0; i < ShownPlaces; ++i)
        if (!(now[i] == m_shown[i])) {
            // The old rectangle is needed as well as the new one, to uncover what lay behind a
            // picture that went away or was larger.
            add(m_shown[i].rect);
            add(now[i].rect);
        }
}

// Draws without stepping, so painting a part of the panel does not hasten the animation. m_shown
// must be refilled before it is drawn from: Step may have freed pictures that the old entries
// point to.
void CShopkeeperPanel::Paint() {
    if (!m_owner->IsShown())
        return;
    const CRect s = ScreenRect();
    DrawPicture(m_frame, s.left, s.top);
    DrawPicture(m_interior, s.left + 5, s.top + 8);
    m_shown = Showing();
    m_shownValid = true;
    for (const Shown& shown : m_shown)
        if (shown.picture)
            shown.picture->DrawOwn(shown.rect.left, shown.rect.top, 0, 0, FALSE);
    // The children (the tips) that meet the clipping rectangle: all of them in a whole draw.
    DrawChildrenInClip();
}

void CShopkeeperPanel::Draw() {
    if (!m_owner->IsShown())
        return;
    StepIfDue();
    Paint();
    m_tipsCover.FindOnce();
}

void CShopkeeperPanel::SetTips(CVisualObject* tips) {
    m_tipsCover.Set(tips);
}

const char* CShopkeeperPanel::GetText() const {
    if (!m_owner->IsShown())
        return nullptr;
    const CRect o = m_owner->ScreenRect();
    const LONG x = MousePointer.X() - o.left, y = MousePointer.Y() - o.top;
    for (int sh = 0; sh < ShopShelves; ++sh)
        if (Inside(ShelfPlaces[size_t(sh)], x, y))
            return TextLine(62 + sh);
    return Inside(KeeperPlace, x, y) ? TextLine(61) : nullptr;
}

LRESULT CShopkeeperPanel::OnMouseMove(WPARAM, LONG, LONG) {
    m_owner->SetHoverOwner(CShopScreen::HoverKeeper);
    return 0;
}

LRESULT CShopkeeperPanel::OnLButtonDown(WPARAM, LONG x, LONG y) {
    if (Carrying())
        return 0;
    const CRect o = m_owner->ScreenRect();
    for (int sh = 0; sh < ShopShelves; ++sh) {
        if (Inside(ShelfPlaces[size_t(sh)], x - o.left, y - o.top)) {
            // The nod and the new stock list follow only a real change; a click on the open shelf
            // does nothing.
            if (SelectShelf(sh)) {
                StartYes();
                m_owner->Stock()->ShowShelf(sh);
            }
            break;
        }
    }
    return 0;
}

// Releasing a carried item over the shopkeeper is no drop: it goes back to where it was taken.
LRESULT CShopkeeperPanel::OnLButtonUp(WPARAM, LONG, LONG) {
    if (Carrying())
        m_owner->ReturnDragged();
    return 1;
}

// --- The deal buttons

CShopMenuPanel::CShopMenuPanel(LONG id, const RECT& rect, CShopScreen* owner)
    : CVisualObject(id, rect), m_owner(owner) {}

CShopMenuPanel::~CShopMenuPanel() = default;

void CShopMenuPanel::LoadArt() {
    FreeArt();
    m_panel = Picture("graphics\\interface\\ShopMenu.bmp");
    for (int b = 0; b < 4; ++b)
        m_pressedLooks[size_t(b)] =
            Picture("graphics\\interface\\ShopButton" + std::to_string(b + 1) + ".bmp");
}

void CShopMenuPanel::FreeArt() {
    m_panel.reset();
    for (auto& p : m_pressedLooks)
        p.reset();
}

// Buttons is tested first, then the plates for cancel and leave. A point in such a button's
// rectangle but on neither plate is None at once: (500, 20) is left of the narrow cancel plate and
// above the wide one.
int CShopMenuPanel::HitButton(LONG x, LONG y) const {
    const CRect o = m_owner->ScreenRect();
    x -= o.left;
    y -= o.top;
    for (int b = 0; b < 4; ++b) {
        if (!Inside(Buttons[size_t(b)], x, y))
            continue;
        if (b == CancelButton)
            return Inside(kCancelPlates[0], x, y) || Inside(kCancelPlates[1], x, y) ? b : None;
        if (b == LeaveButton)
            return Inside(kLeavePlates[0], x, y) || Inside(kLeavePlates[1], x, y) ? b : None;
        return b;
    }
    return None;
}

// With the left button held, only the button first pressed may light up: sliding off puts it out,
// sliding back lights it again. m_pressed must therefore be set before this is called.
void CShopMenuPanel::UpdateHighlight(WPARAM keys, LONG x, LONG y) {
    const int b = HitButton(x, y);
    if (b == None)
        m_lit = None;
    else if (!(keys & MK_LBUTTON))
        m_lit = b;
    else
        m_lit = b == m_pressed ? b : None;
}

LRESULT CShopMenuPanel::OnMouseMove(WPARAM keys, LONG x, LONG y) {
    m_owner->SetHoverOwner(CShopScreen::HoverMenu);
    UpdateHighlight(keys, x, y);
    return 0;
}

LRESULT CShopMenuPanel::OnLButtonDown(WPARAM keys, LONG x, LONG y) {
    m_pressed = HitButton(x, y);
    if (m_pressed == CancelButton)
        m_owner->PlaySound(CShopScreen::CancelPress, true);
    else if (m_pressed == LeaveButton)
        m_owner->PlaySound(CShopScreen::LeavePress, true);
    UpdateHighlight(keys, x, y);
    return 1;
}

LRESULT CShopMenuPanel::OnLButtonUp(WPARAM keys, LONG x, LONG y) {
    if (Carrying()) {
        // No deal runs with an item on the pointer.
        m_owner->ReturnDragged();
        m_pressed = None;
        UpdateHighlight(keys, x, y);
        return 1;
    }
    // Cleared before the action runs, so the button no longer counts as pressed during it. The
    // action needs press and release on the same button; letting go elsewhere calls it off.
    const int pressed = m_pressed;
    m_pressed = None;
    if (pressed != None && HitButton(x, y) == pressed) {
        UpdateHighlight(keys, x, y);
        switch (pressed) {
        case CancelButton:
            m_owner->CancelDeal();
            break;
        case BuyButton:
            m_owner->Buy();
            break;
        case SellButton:
            m_owner->Sell();
            break;
        case LeaveButton: {
            m_owner->Close();
            CMainWindow* w = GetMainWindow();
            // Asked after Close, so the command to go to town is sent only if the window still
            // shows the shop. It is posted, so it is handled after this click has finished.
            if (w && w->ScreenFlags == ScreenShop)
                w->PostMessage(CommandTown, 0, 0);
            break;
        }
        default:
            break;
        }
    }
    m_pressed = None;
    UpdateHighlight(keys, x, y);
    return 1;
}

void CShopMenuPanel::Draw() {
    if (!m_owner->IsShown())
        return;
    const CRect s = ScreenRect();
    const CRect o = m_owner->ScreenRect();
    DrawPicture(m_panel, s.left, s.top);
    const ShopDeal& d = m_owner->Deal();
    // Indexed by button like kButtonLines and Buttons; the three orders must stay the same.
    const LONG figures[4] = {d.money, d.purchase, d.sale, d.balance};
    // Letters one button, dy pixels lower than usual; without the font or either palette it writes
    // nothing.
    auto letter = [&](int b, bool lit, LONG dy) {
        if (!Font4 || !FontPaletteGold || !FontPaletteYellow)
            return;
        const RECT& r = Buttons[size_t(b)];
        const WORD* colours = lit ? FontPaletteYellow->Table() : FontPaletteGold->Table();
        const LONG cx = o.left + (r.left + r.right) / 2;
        const LONG h = r.bottom - r.top;
        const LONG top = o.top + r.top + dy;
        const std::string caption = TextLine(kButtonLines[b]);
        // These two are tall enough for the caption above its figure: with a height of 52 the
        // lines centre at 19 and 37. The others put both on one line.
        if (b == CancelButton || b == LeaveButton) {
            Font4->DrawText(cx, top + h / 4 + 6, caption.c_str(), TextCentre | TextVCentre,
                            colours);
            Font4->DrawText(cx, top + 3 * h / 4 - 2, Figure(figures[b]).c_str(),
                            TextCentre | TextVCentre, colours);
        } else {
            const std::string text = caption + " " + Figure(figures[b]);
            Font4->DrawText(cx, top + h / 2 + (b == SellButton ? 1 : 0), text.c_str(),
                            TextCentre | TextVCentre, colours);
        }
    };
    for (int b = 0; b < 4; ++b)
        letter(b, b == m_lit, 0);
    // The pressed look covers the lettering already drawn, so it is written again, one pixel lower
    // to sink with the button. Sliding off changes m_lit and the button appears raised again.
    if (m_pressed != None && m_pressed == m_lit) {
        const RECT& r = Buttons[size_t(m_pressed)];
        DrawPicture(m_pressedLooks[size_t(m_pressed)], o.left + r.left, o.top + r.top);
        letter(m_pressed, true, 1);
    }
}
