/*
 * Paints one owned picture at the top-left corner of the control, with the draw mode choosing what
 * lies beneath it. In the two transparent modes the parent's background goes down first, then the
 * black box if asked for, then the picture without its zero pixels. All painting happens between
 * one lock and one unlock of the back buffer.
 */
#include "shell/boundcontrol.h"

#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/gamebitmap.h"

namespace {

// The box behind a portrait in the black-box style, relative to the control's corner: the
// picture area of the portrait frame.
constexpr LONG kBoxLeft = 8;
constexpr LONG kBoxTop = 7;
constexpr LONG kBoxRight = 80;
constexpr LONG kBoxBottom = 101;

// Zero pixels left out: 16-bit pictures skip them; sprite frames are transparent anyway.
void DrawTransparent(const CGameBitmap& picture, LONG x, LONG y) {
    if (const auto* bmp = dynamic_cast<const CBmp64k*>(&picture))
        bmp->DrawRectTransparent(x, y, 0, 0, bmp->GetWidth(0), bmp->GetHeight(0));
    else
        picture.DrawOwn(x, y, 0, 0, FALSE);
}

} // namespace

CBoundControl::CBoundControl() = default;

CBoundControl::CBoundControl(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                             std::unique_ptr<CGameBitmap> picture, DWORD drawMode)
    : CBoundControl(id, CRect(left, top, right, bottom), std::move(picture), drawMode) {}

CBoundControl::CBoundControl(LONG id, const RECT& rect, std::unique_ptr<CGameBitmap> picture,
                             DWORD drawMode)
    : CVisualObject(id, rect), m_picture(std::move(picture)), m_drawMode(drawMode) {}

CBoundControl::~CBoundControl() = default;

std::unique_ptr<CGameBitmap> CBoundControl::SetPicture(std::unique_ptr<CGameBitmap> picture) {
    // After the swap the parameter holds the former picture, so returning it passes ownership out.
    // Null empties the control, and Draw then paints nothing.
    std::swap(m_picture, picture);
    return picture;
}

void CBoundControl::Draw() {
    if (!m_picture)
        return;
    const CRect screen = ScreenRect();
    const LONG l = screen.left, t = screen.top;
    LockBackBuffer();
    switch (m_drawMode) {
    case Transparent:
    case BlackBox:
        // The order matters: the background would cover the box, and the box the picture.
        if (CVisualObject* parent = Parent())
            parent->DrawBackground(screen);
        // With the corner at (100, 50) the box runs from (108, 57) to (180, 151), whatever the
        // picture's size.
        if (m_drawMode == BlackBox)
            FillRect(l + kBoxLeft, t + kBoxTop, l + kBoxRight, t + kBoxBottom, 0);
        DrawTransparent(*m_picture, l, t);
        break;
    default:
        m_picture->DrawOwn(l, t, 0, 0, FALSE);
        break;
    }
    UnlockBackBuffer();
}
