/*
 * Runs a panel from activation to its result and paints its background. Once active, the panel
 * moves its focus child by Tab and the arrows until an OK or cancel message deactivates it and
 * posts its address to the main window. Painting narrows the shared clip rectangle and locks the
 * back buffer around either the background picture or the tiled frame, then puts the clip back.
 * Dialogs fit their size to the tile grid in their constructor, so that the frame's pieces meet
 * without gaps.
 */
#include "shell/panel.h"

#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"
#include "shell/shellglobals.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr WPARAM kTab = 9;
constexpr WPARAM kEscape = 27;
constexpr WPARAM kLeft = 37;
constexpr WPARAM kUp = 38;
constexpr WPARAM kRight = 39;
constexpr WPARAM kDown = 40;

// The frame pieces: corners 48 x 48, top and bottom pieces 96 wide, side pieces 64 high, inner
// tiles 96 x 64, and an 8-pixel shadow margin at the right and the bottom.
constexpr LONG kCorner = DialogFrameTiles.corner;
constexpr LONG kTileWidth = DialogFrameTiles.tileWidth;
constexpr LONG kTileHeight = DialogFrameTiles.tileHeight;
constexpr LONG kMargin = 8;
constexpr LONG kShadowLevel = 6;

// The nine pieces, counted from the first frame of a frame.
constexpr LONG kInner = 0;
constexpr LONG kTopLeft = 1;
constexpr LONG kTop = 2;
constexpr LONG kTopRight = 3;
constexpr LONG kLeftSide = 4;
constexpr LONG kRightSide = 5;
constexpr LONG kBottomLeft = 6;
constexpr LONG kBottom = 7;
constexpr LONG kBottomRight = 8;

// Halves rounding down for negative values too, where plain division rounds towards zero: -3 gives
// -2, not -1. CenterOnScreen gets a negative value when a dialog is larger than the screen.
LONG FloorHalf(LONG v) {
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

} // namespace

// --- CPanel

CPanel::CPanel() = default;

CPanel::CPanel(LONG id, const RECT& rect, const CGameBitmap* background)
    : CVisualObject(id, rect), m_background(background) {
    // A virtual call made here can't reach a subclass, whose part isn't built yet, so the base
    // version is named outright. A subclass has to build its controls from its own constructor.
    CPanel::CreateChildren();
}

CPanel::CPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom, const CGameBitmap* background)
    : CPanel(id, CRect(left, top, right, bottom), background) {}

CPanel::~CPanel() {
    CPanel::Cleanup();
}

void CPanel::Activate() {
    m_active = TRUE;
    SetCapture(TRUE);
    SetFocus(TRUE);
    FocusNext(TRUE, FALSE);
}

// The first result stands: once the panel is inactive, a later call changes neither the result nor
// the capture and focus.
void CPanel::Deactivate(UINT result) {
    if (!m_active)
        return;
    m_active = FALSE;
    SetCapture(FALSE);
    SetFocus(FALSE);
    m_result = result;
}

void CPanel::Draw() {
    if (TestFlags(VoHidden))
        return;
    DrawBackground(ScreenRect());
    CVisualObject::Draw();
}

void CPanel::DrawBackground(const RECT& screenRect) {
    // Within the clipping rectangle the caller set (a redraw of a part of the screen).
    RECT savedClip;
    GetClipRect(&savedClip);
    CRect area;
    // Leaving here needs no clean-up, since the clip is not yet changed and the back buffer not
    // yet locked.
    if (!area.IntersectRect(screenRect, ::ScreenRect) || !area.IntersectRect(area, savedClip))
        return;
    SetClipRect(&area);
    LockBackBuffer();
    // The picture or frame is placed by the panel's own corner, and the requested area limits only
    // the clip. A partial redraw therefore lines up with what is already on the screen.
    const CRect own = ScreenRect();
    if (m_background)
        m_background->DrawOwn(own.left, own.top, 0, 0, FALSE);
    else
        DrawTiledFrame(own);
    UnlockBackBuffer();
    SetClipRect(&savedClip);
}

// The pieces fill the rectangle less its margin. For a rectangle 488 wide with the dialogs' tiles,
// w is 480 and nx is (480 - 96) / 96 = 4. A size off the tile grid would leave a gap before the
// right or bottom corners, as the remainder is dropped.
void CPanel::DrawTiledFrame(const RECT& screen, const CFrameTiles& tiles) {
    const CGameBitmap* set = InterfaceArt.lm.get();
    if (!set)
        return;
    const LONG corner = tiles.corner, tileWidth = tiles.tileWidth, tileHeight = tiles.tileHeight;
    const LONG l = screen.left, t = screen.top;
    const LONG r = screen.right - kMargin, b = screen.bottom - kMargin;
    const LONG w = r - l, h = b - t;
    // Pieces between the corners; truncated, so a small frame has none.
    const LONG nx = (w - 2 * corner) / tileWidth;
    const LONG ny = (h - 2 * corner) / tileHeight;
    // Shadows fall the margin down and right of their piece.
    const LONG inset = corner - kMargin;

    // A piece that lies wholly outside the clipping rectangle (a screen's step drawing a small
    // place) is left out.
    RECT clip;
    GetClipRect(&clip);
    // The sums are taken in 64 bits so that a large coordinate plus the sprite's size can't
    // overflow. A piece that merely touches the clip's edge doesn't count as meeting it.
    auto meets = [set, &tiles, &clip](LONG x, LONG y, LONG frame) {
        const LONG f = tiles.firstFrame + frame;
        return x < clip.right && y < clip.bottom && LONGLONG(x) + set->GetWidth(f) > clip.left &&
               LONGLONG(y) + set->GetHeight(f) > clip.top;
    };
    auto shadow = [set, &tiles, &meets](LONG x, LONG y, LONG frame) {
        if (meets(x, y, frame))
            set->DrawShadow(x, y, tiles.firstFrame + frame, kShadowLevel, FALSE);
    };
    // All shadows come before all pieces, so that no shadow darkens a neighbouring piece. Only the
    // right and bottom pieces cast one, as the others' would lie under the frame. With a corner of
    // 48, inset is 40: the corner piece stands at r - 48 and its shadow at r - 40.
    shadow(r - inset, t + kMargin, kTopRight);
    shadow(l + kMargin, b - inset, kBottomLeft);
    shadow(r - inset, b - inset, kBottomRight);
    for (LONG i = 0; i < nx; ++i)
        shadow(l + corner + kMargin + tileWidth * i, b - inset, kBottom);
    for (LONG j = 0; j < ny; ++j)
        shadow(r - inset, t + corner + kMargin + tileHeight * j, kRightSide);

    auto tile = [set, &tiles, &meets](LONG x, LONG y, LONG frame) {
        if (meets(x, y, frame))
            set->DrawOwn(x, y, tiles.firstFrame + frame, 0, FALSE);
    };
    tile(l, t, kTopLeft);
    tile(r - corner, t, kTopRight);
    tile(l, b - corner, kBottomLeft);
    tile(r - corner, b - corner, kBottomRight);
    for (LONG i = 0; i < nx; ++i) {
        tile(l + corner + tileWidth * i, t, kTop);
        tile(l + corner + tileWidth * i, b - corner, kBottom);
    }
    for (LONG j = 0; j < ny; ++j) {
        tile(l, t + corner + tileHeight * j, kLeftSide);
        tile(r - corner, t + corner + tileHeight * j, kRightSide);
    }
    for (LONG i = 0; i < nx; ++i)
        for (LONG j = 0; j < ny; ++j)
            tile(l + corner + tileWidth * i, t + corner + tileHeight * j, kInner);
}

// A second OK or cancel, such as a quick double press, finds the panel inactive and is swallowed,
// so CMD_DIALOGDONE is posted once for each activation.
LRESULT CPanel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == CMD_OK || message == CMD_CANCEL) {
        if (m_active) {
            Deactivate(message);
            PostToMainWindow(CMD_DIALOGDONE, reinterpret_cast<WPARAM>(this), 0);
        }
        return 1;
    }
    return CVisualObject::HandleMessage(message, wParam, lParam);
}

// Returns 1 when the key was used and 0 when it is left to others. Tab works even when no child
// has the focus; the arrows need a focused child to start from.
LRESULT CPanel::OnKeyDown(WPARAM key) {
    if (key == kTab) {
        FocusNext(!ShiftDown, TRUE);
        return 1;
    }
    CVisualObject* focus = FocusChild();
    if (!focus)
        return 0;
    CVisualObject* next = nullptr;
    switch (key) {
    case kLeft:
        next = focus->Left();
        break;
    case kUp:
        next = focus->Up();
        break;
    case kRight:
        next = focus->Right();
        break;
    case kDown:
        next = focus->Down();
        break;
    default:
        return 0;
    }
    // Without a neighbour on that side the focus stays where it is.
    if (!next)
        return 0;
    SetFocusChild(next, TRUE);
    return 1;
}

// Passes the click on only while the previous capture is still the current one, and forgets it
// first so that the same click isn't passed on again.
LRESULT CPanel::OnLButtonDown(WPARAM wParam, LONG x, LONG y) {
    if (PrevCapture() != CaptureChild())
        return 0;
    ForgetPrevCapture();
    CVisualObject* target = ChildAtPoint(x, y);
    // ChildAtPoint may give the panel itself, and calling that would enter this method again.
    if (!target || target == this)
        return 0;
    return target->OnLButtonDown(wParam, x, y);
}

// --- CDialogBase

CDialogBase::CDialogBase(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                         const CGameBitmap* background)
    : CDialogBase(id, CRect(left, top, right, bottom), background) {}

CDialogBase::CDialogBase(LONG id, const RECT& rect, const CGameBitmap* background)
    : CPanel(id, rect, background) {
    // Only the size of the given rectangle matters, since the position is replaced here. A
    // subclass's constructor body already sees the final rectangle.
    CenterOnScreen();
}

// A width of 500 becomes 492 / 96 = 5 tiles, 480 + 8 = 488; a height of 300 becomes 196 / 64 = 3
// tiles, 192 + 104 = 296. The width needs no corner term because two corners of 48 make exactly
// one tile of 96.
void CDialogBase::CenterOnScreen() {
    const LONG width = (m_rect.Width() - kMargin) / kTileWidth * kTileWidth + kMargin;
    const LONG height = (m_rect.Height() - (2 * kCorner + kMargin)) / kTileHeight * kTileHeight +
                        (2 * kCorner + kMargin);
    const LONG left = FloorHalf(::ScreenRect.right - width);
    const LONG top = FloorHalf(::ScreenRect.bottom - height);
    SetRect(left, top, left + width, top + height);
}

LRESULT CDialogBase::OnKeyDown(WPARAM key) {
    // The call is virtual, so a subclass that handles CMD_CANCEL itself sees Escape as well.
    if (key == kEscape)
        return HandleMessage(CMD_CANCEL, 0, 0);
    return CPanel::OnKeyDown(key);
}
