/*
 * Activate loads the pictures and the click sound and lays out one row of three rectangles for
 * each of the campaign's entries; Draw then fills the rows. The mouse methods do not draw: they
 * only point m_lit at the OK picture wanted, or at null. HandleMessage compares it with
 * m_drawnLit, the one last drawn, at each WM_DRAWFRAME and redraws on a difference. A release on
 * OK sends CMD_OK, as the hidden Enter button does. Deactivate frees the pictures, the sound and
 * the rows.
 */
#include "campaign/famehall/famehall.h"

#include <algorithm>
#include <string>

#include "campaign/state/campaign.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/pointer.h"
#include "foundation/sound/sound.h"
#include "foundation/text/font.h"
#include "frontend/screenfiles.h"
#include "platform/winmsg.h"
#include "shell/controls/uisound.h"
#include "shell/screenfactory.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr const char* kBackground = "main\\graphics\\famehall\\hall.bmp";
constexpr const char* kOkUp = "graphics\\interface\\Docs\\OK\\Ok_l_off.bmp";
constexpr const char* kOkPressed = "graphics\\interface\\Docs\\OK\\Ok_l_on.bmp";
constexpr const char* kClickSound = "SFX\\ChrGen\\Ok.wav";
constexpr int kClickPriority = 128;
// The columns of the entries, relative to the screen's corner.
constexpr LONG kTop = 145;
// Place and name start at the left edges of their columns; the score is set against its right
// edge, so the digits line up.
constexpr LONG kPlaceLeft = 145, kPlaceRight = 170;
constexpr LONG kNameLeft = 175, kNameRight = 375;
constexpr LONG kScoreLeft = 385, kScoreRight = 485;

} // namespace

CFameHallScreen::CFameHallScreen(LONG id, const RECT& rect) : CPanel(id, rect) {
    CFameHallScreen::CreateChildren();
}

CFameHallScreen::~CFameHallScreen() {
    FreePictures();
    StopUiSound(m_click);
}

// This also brings the screen back to its unshown state, so Draw and HandleMessage do nothing
// until Activate has run.
void CFameHallScreen::CreateChildren() {
    m_ok = OkRect;
    FreePictures();
    m_shown = false;
    if (!FindChild(EnterButtonId)) {
        auto* enter = new CTextButton(EnterButtonId, CRect(), "", nullptr, 0, CMD_OK, 0);
        enter->SetFlags(VoHidden, TRUE);
        AddChild(enter);
    }
}

// 1234567 becomes "1,234,567".
std::string CFameHallScreen::ScoreText(int score) {
    std::string text = std::to_string(score);
    InsertThousandsSeparators(text);
    return text;
}

void CFameHallScreen::FreePictures() {
    // Both are plain pointers into m_up and m_pressed, so they must be cleared with the pictures
    // or they would dangle.
    m_lit = m_drawnLit = nullptr;
    m_background.reset();
    m_up.reset();
    m_pressed.reset();
}

void CFameHallScreen::Activate() {
    MousePointer.SetTooltipsEnabled(false);
    m_campaign = &TheCampaign();
    FreePictures();
    m_background = ReadScreenPicture(kBackground);
    m_up = ReadScreenPicture(kOkUp);
    m_pressed = ReadScreenPicture(kOkPressed);
    LoadUiSound(m_click, kClickSound);
    // Without the font the height is 0 and the rows all fall on kTop, but then Draw writes no
    // entries either.
    const LONG h = Font4 ? Font4->LineHeight() : 0;
    const size_t n = m_campaign->fameEntries.size();
    m_places.assign(n, CRect());
    m_names.assign(n, CRect());
    m_scores.assign(n, CRect());
    for (size_t i = 0; i < n; ++i) {
        // Rows stand one and a half lines apart, cut to whole pixels. With a line height of 15,
        // row 1 is at 145 + 22 = 167 and row 2 at 145 + 45 = 190.
        const LONG y = kTop + LONG(1.5 * double(h) * double(i));
        m_places[i] = CRect(kPlaceLeft, y, kPlaceRight, y + h);
        m_names[i] = CRect(kNameLeft, y, kNameRight, y + h);
        m_scores[i] = CRect(kScoreLeft, y, kScoreRight, y + h);
    }
    m_shown = true;
    // m_lit and m_drawnLit are both null now, so their comparison would not bring the first draw;
    // this flag does.
    m_drawDue = true;
    CPanel::Activate();
    if (GameCursors[CursorSelect])
        GameCursors[CursorSelect]->SelectUnlessShown();
    MousePointer.SetTooltipsEnabled(true);
}

void CFameHallScreen::Deactivate(UINT result) {
    // A screen that is not active returns here, so a second call neither frees again nor passes a
    // second result to the panel.
    if (!IsActive())
        return;
    m_shown = false;
    FreePictures();
    StopUiSound(m_click);
    m_campaign = nullptr;
    m_places.clear();
    m_names.clear();
    m_scores.clear();
    CPanel::Deactivate(result);
}

void CFameHallScreen::Draw() {
    if (!m_shown || TestFlags(VoHidden))
        return;
    const CRect screen = ScreenRect();
    LockBackBuffer();
    if (m_background)
        m_background->DrawOwn(screen.left, screen.top, 0, 0, FALSE);
    if (m_lit)
        m_lit->DrawOwn(screen.left + m_ok.left, screen.top + m_ok.top, 0, 0, FALSE);
    if (Font4 && m_campaign) {
        const WORD* first = FontPaletteGold ? FontPaletteGold->Table() : nullptr;
        const WORD* second = FontPaletteYellow ? FontPaletteYellow->Table() : nullptr;
        // The rows were laid out at activation. The smaller count keeps an entry added since from
        // reading past the rectangles.
        const size_t n = std::min(m_campaign->fameEntries.size(), m_places.size());
        for (size_t i = 0; i < n; ++i) {
            const CFameEntry& e = m_campaign->fameEntries[i];
            const std::string place = std::to_string(i + 1) + ".";
            Font4->DrawTextShadow(screen.left + m_places[i].left, screen.top + m_places[i].top,
                                  place.c_str(), 0, first, 1);
            Font4->DrawTextShadow(screen.left + m_names[i].left, screen.top + m_names[i].top,
                                  e.name.c_str(), 0, first, 1);
            Font4->DrawTextShadow(screen.left + m_scores[i].right, screen.top + m_scores[i].top,
                                  ScoreText(e.score).c_str(), TextRight, second, 1);
        }
    }
    UnlockBackBuffer();
    // Recorded after drawing, so HandleMessage stays quiet until m_lit changes again.
    m_drawnLit = m_lit;
    m_drawDue = false;
    CPanel::Draw();
}

LRESULT CFameHallScreen::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Drawn again only when something changed: after activation, or the OK picture.
    if (message == WM_DRAWFRAME && m_shown && (m_drawDue || m_lit != m_drawnLit))
        Redraw();
    return CPanel::HandleMessage(message, wParam, lParam);
}

bool CFameHallScreen::OnOk(LONG x, LONG y) const {
    const CRect screen = ScreenRect();
    // A copy is moved to the screen's place; m_ok itself stays relative, as Draw adds the corner
    // on its own.
    CRect ok = m_ok;
    ok.OffsetRect(screen.left, screen.top);
    return ok.PtInRect(CPoint(x, y));
}

LRESULT CFameHallScreen::OnMouseMove(WPARAM keys, LONG x, LONG y) {
    if (GameCursors[CursorSelect])
        GameCursors[CursorSelect]->SelectUnlessShown();
    // If the picture wanted is missing its pointer is null, the same as being off OK, and no
    // redraw follows.
    if (OnOk(x, y))
        m_lit = (keys & MK_LBUTTON) ? m_pressed.get() : m_up.get();
    else
        m_lit = nullptr;
    return 0;
}

LRESULT CFameHallScreen::OnLButtonDown(WPARAM keys, LONG x, LONG y) {
    if (OnOk(x, y)) {
        // A click still sounding is left to finish and is not started again.
        if (m_click && !m_click->IsPlaying())
            m_click->Play(SoundSettings.SoundSfxPos, 0, 0, kClickPriority, 0);
        m_lit = m_pressed.get();
    } else {
        m_lit = nullptr;
    }
    return CPanel::OnLButtonDown(keys, x, y);
}

LRESULT CFameHallScreen::OnLButtonUp(WPARAM, LONG x, LONG y) {
    // Only the place of the release counts: a press begun elsewhere and released on OK also ends
    // the screen.
    if (OnOk(x, y))
        HandleMessage(CMD_OK, 0, 0);
    return 0;
}

void InstallFameHallScreen(CScreenFactory& factory) {
    // The maker hands the new screen to its caller as a plain pointer and keeps nothing of it.
    factory.fameHall = [](LONG id, const RECT& rect) -> CPanel* {
        return new CFameHallScreen(id, rect);
    };
}
