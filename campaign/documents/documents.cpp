/*
 * Activate takes the campaign's records, loads their content and the pictures, and marks the
 * screen dirty, so that the next WM_DRAWFRAME draws it. Mouse messages go through TrackPointer,
 * which finds the area and sets the looks, and then UpdateArrows, which puts out an arrow with no
 * document to step to. A release of the button pages, steps or sends CMD_OK, by the area it falls
 * on. m_dirty ties these together: what changes the picture sets it and Draw clears it. Deactivate
 * frees what Activate loaded and drops the campaign pointer, after which Count gives 0.
 */
#include "campaign/documents/documents.h"

#include <algorithm>
#include <string>

#include "campaign/state/campaign.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "frontend/screenfiles.h"
#include "platform/winmsg.h"
#include "shell/screenfactory.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr const char* kFolder = "graphics\\interface\\Docs\\";
const char* const kLeftFiles[3] = {"Arrows\\00_l.bmp", "Arrows\\01_l.bmp", "Arrows\\11_l.bmp"};
const char* const kRightFiles[3] = {"Arrows\\00_r.bmp", "Arrows\\01_r.bmp", "Arrows\\11_r.bmp"};
const char* const kOkFiles[4] = {"OK\\Ok_off.bmp", "OK\\Ok_on.bmp", "OK\\Ok_l_off.bmp",
                                 "OK\\Ok_l_on.bmp"};

bool Inside(const RECT& r, LONG x, LONG y) {
    return CRect(r).PtInRect(CPoint(x, y));
}

} // namespace

CDocumentsScreen::CDocumentsScreen(LONG id, const RECT& rect) : CPanel(id, rect) {
    CDocumentsScreen::CreateChildren();
}

// Defined here and not in the header, which only declares CBmp64k: a unique_ptr needs the complete
// type to delete its picture.
CDocumentsScreen::~CDocumentsScreen() {
    FreePictures();
}

void CDocumentsScreen::CreateChildren() {
    // The search keeps a repeated call from adding a second button with the same id.
    if (!FindChild(EnterButtonId)) {
        auto* enter = new CTextButton(EnterButtonId, CRect(), "", nullptr, 0, CMD_OK, 0);
        enter->SetFlags(VoHidden, TRUE);
        AddChild(enter);
    }
}

// With a font line of 20 and a text rectangle 378 high, 378 / 21 gives 18, so the lines are set 18
// apart and all 21 fit. Without the font the height is 0.
LONG CDocumentsScreen::PageLineHeight(const RECT& textRect) {
    const LONG h = Font4 ? Font4->LineHeight() : 0;
    return std::min(h, (textRect.bottom - textRect.top) / PageLines);
}

int CDocumentsScreen::Count() const {
    return m_campaign ? int(m_campaign->documents.size()) : 0;
}

// m_current is 0 even when there are no documents; the check against Count turns that into null,
// and Draw then leaves the sheet blank.
const CDocumentRecord* CDocumentsScreen::CurrentDocument() const {
    return m_current >= 0 && m_current < Count() ? &m_campaign->documents[size_t(m_current)]
                                                 : nullptr;
}

void CDocumentsScreen::FreePictures() {
    m_sheet.reset();
    for (auto& p : m_leftPictures)
        p.reset();
    for (auto& p : m_rightPictures)
        p.reset();
    for (auto& p : m_okPictures)
        p.reset();
}

void CDocumentsScreen::Activate() {
    m_campaign = &TheCampaign();
    MousePointer.SetTooltipsEnabled(false);
    FreePictures();
    const std::string folder = kFolder;
    m_sheet = ReadScreenPicture(folder + "sheet.bmp");
    for (size_t i = 0; i < 3; ++i) {
        m_leftPictures[i] = ReadScreenPicture(folder + kLeftFiles[i]);
        m_rightPictures[i] = ReadScreenPicture(folder + kRightFiles[i]);
    }
    for (size_t i = 0; i < 4; ++i)
        m_okPictures[i] = ReadScreenPicture(folder + kOkFiles[i]);
    m_left = m_right = m_ok = Idle;
    for (CDocumentRecord& d : m_campaign->documents)
        d.LoadContent();
    m_current = 0;
    // With the screen at the window's corner, (0, 0) lies in none of the three rectangles, so the
    // looks stay idle until the mouse moves.
    TrackPointer(0, 0, false);
    UpdateArrows();
    LockBackBuffer();
    // Black is presented at once, so the screen before does not stay visible until the first draw
    // message.
    FillRect(0, 0, ScreenWidth, ScreenHeight, 0);
    UnlockBackBuffer();
    PresentScreen();
    m_active = true;
    m_dirty = true;
    CPanel::Activate();
    MousePointer.SetTooltipsEnabled(true);
}

void CDocumentsScreen::Deactivate(UINT result) {
    if (!IsActive())
        return;
    m_active = false;
    FreePictures();
    if (m_campaign)
        for (CDocumentRecord& d : m_campaign->documents)
            d.FreeContent();
    // With the pointer gone, CurrentDocument and the paging methods find no documents, so nothing
    // reaches the content just freed.
    m_campaign = nullptr;
    CPanel::Deactivate(result);
}

void CDocumentsScreen::Draw() {
    if (!m_active || TestFlags(VoHidden))
        return;
    const CRect s = ScreenRect();
    auto draw = [](const CBmp64k* picture, LONG x, LONG y) {
        if (picture)
            picture->DrawOwn(x, y, 0, 0, FALSE);
    };
    LockBackBuffer();
    // The ground is cleared first, so a missing picture leaves black there and not the remains of
    // an earlier draw.
    FillRect(s.left, s.top, s.right, s.bottom, 0);
    draw(m_sheet.get(), s.left, s.top);
    draw(m_leftPictures[size_t(m_left)].get(), s.left + LeftRect.left, s.top + LeftRect.top);
    draw(m_rightPictures[size_t(m_right)].get(), s.left + RightRect.left, s.top + RightRect.top);
    // OK's pictures: idle, then under the pointer and pressed there (its second stays unshown).
    const size_t ok = m_ok == Idle ? 0 : m_ok == Hover ? 2 : 3;
    draw(m_okPictures[ok].get(), s.left + OkRect.left, s.top + OkRect.top);
    if (const CDocumentRecord* d = CurrentDocument()) {
        if (d->kind == CDocumentRecord::kText) {
            // The page in dark ink; its lines are spaced to fit the text rectangle.
            if (Font4 && FontPaletteBrown) {
                const CRect r(d->rect.left + s.left, d->rect.top + s.top, d->rect.right + s.left,
                              d->rect.bottom + s.top);
                Font4->DrawLinesInRect(r, d->firstLine, d->firstLine + PageLines, d->lines,
                                       FontPaletteBrown->Table(), PageLineHeight(d->rect));
            }
        } else {
            d->Draw(s.left, s.top);
        }
    }
    UnlockBackBuffer();
    m_dirty = false;
    CPanel::Draw();
}

LRESULT CDocumentsScreen::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRAWFRAME && m_active && m_dirty)
        Redraw();
    return CPanel::HandleMessage(message, wParam, lParam);
}

CDocumentsScreen::Area CDocumentsScreen::TrackPointer(LONG x, LONG y, bool click) {
    const CRect s = ScreenRect();
    x -= s.left;
    y -= s.top;
    // The looks are kept before the reset to idle, so that m_dirty is set only when the result
    // differs from them.
    const Look before[3] = {m_left, m_right, m_ok};
    const Look lit = click ? Pressed : Hover;
    Area area = None;
    m_left = m_right = m_ok = Idle;
    if (Inside(LeftRect, x, y)) {
        m_left = lit;
        area = Left;
    } else if (Inside(RightRect, x, y)) {
        m_right = lit;
        area = Right;
    } else if (Inside(OkRect, x, y)) {
        m_ok = lit;
        area = Ok;
    }
    if (before[0] != m_left || before[1] != m_right || before[2] != m_ok)
        m_dirty = true;
    return area;
}

// Callers run this after TrackPointer, which lights an arrow by place alone. Only the look goes
// idle: the area TrackPointer returned still counts, so a click on the right arrow of the last
// document can still turn its pages.
void CDocumentsScreen::UpdateArrows() {
    const int count = Count();
    if (m_current <= 0 && m_left != Idle) {
        m_left = Idle;
        m_dirty = true;
    }
    if (m_current >= count - 1 && m_right != Idle) {
        m_right = Idle;
        m_dirty = true;
    }
}

void CDocumentsScreen::NextPage() {
    const int count = Count();
    if (count == 0)
        return;
    // The document is asked to scroll first, and only when it can't does the index move. With 3
    // documents and m_current 2, min(3, 2) keeps it at the last one.
    if (!m_campaign->documents[size_t(m_current)].ScrollDown())
        m_current = std::min(m_current + 1, count - 1);
    m_dirty = true;
    UpdateArrows();
}

void CDocumentsScreen::PreviousPage() {
    if (Count() == 0)
        return;
    // The mirror of NextPage: at the first page of document 0, max(-1, 0) stays at 0.
    if (!m_campaign->documents[size_t(m_current)].ScrollUp())
        m_current = std::max(m_current - 1, 0);
    m_dirty = true;
    UpdateArrows();
}

LRESULT CDocumentsScreen::OnMouseMove(WPARAM keys, LONG x, LONG y) {
    const Area area = TrackPointer(x, y, (keys & MK_LBUTTON) != 0);
    UpdateArrows();
    // Moving off an area is not drawn here; m_dirty stays set and HandleMessage draws it at the
    // next WM_DRAWFRAME.
    if (area != None && m_dirty)
        Redraw();
    return 0;
}

LRESULT CDocumentsScreen::OnLButtonDown(WPARAM keys, LONG x, LONG y) {
    TrackPointer(x, y, (keys & MK_LBUTTON) != 0);
    UpdateArrows();
    return 1;
}

LRESULT CDocumentsScreen::OnLButtonUp(WPARAM, LONG x, LONG y) {
    // Passing false gives the area its hover look again, since the button is now up. The press
    // need not have begun on the same area.
    switch (TrackPointer(x, y, false)) {
    case Left:
        PreviousPage();
        Redraw();
        break;
    case Right:
        NextPage();
        Redraw();
        break;
    case Ok:
        HandleMessage(CMD_OK, 0, 0);
        break;
    case None:
        UpdateArrows();
        break;
    }
    return 1;
}

LRESULT CDocumentsScreen::OnKeyDown(WPARAM key) {
    CPanel::OnKeyDown(key);
    return 1;
}

void InstallDocumentsScreen(CScreenFactory& factory) {
    // The maker captures nothing and keeps no copy of the pointer, so its caller holds the only
    // one to the new screen.
    factory.documents = [](LONG id, const RECT& rect) -> CPanel* {
        return new CDocumentsScreen(id, rect);
    };
}
