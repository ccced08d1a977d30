/*
 * Runs and draws both shapes of slider, with IsVertical choosing the branch from the current
 * rectangle. The vertical one turns presses and drags into requests to the parent, and its
 * position moves only when SetPos or LoadState sets it. The horizontal one sets m_position itself
 * and passes through Changed, which moves the thumb, redraws and reports. Held buttons come back
 * through OnMouseMove and OnMouseRepeat into the same press code, and OnLButtonUp ends paging and
 * dragging. Layout must have run on the attached slider before the arrow areas mean anything.
 */
#include "shell/controls/slider.h"

#include <algorithm>
#include <cstring>

#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "platform/winmsg.h"
#include "shell/controls/controlkit.h"
#include "shell/shellglobals.h"
#include "shell/toolkitmsg.h"

namespace {

// Frames of the scroll-bar pictures.
constexpr LONG kLeftArrow = 0;
constexpr LONG kLeftArrowLit = 3;
constexpr LONG kHorizontalTrack = 7;
constexpr LONG kRightArrow = 8;
constexpr LONG kHorizontalThumb = 10;
constexpr LONG kRightArrowLit = 11;
constexpr LONG kUpArrow = 18;
constexpr LONG kVerticalTrack = 19;
constexpr LONG kDownArrow = 20;
constexpr LONG kUpArrowLit = 21;
constexpr LONG kVerticalThumb = 22;
constexpr LONG kDownArrowLit = 23;

constexpr LONG kThumbWidth = 16;
// The shadow lies this far right of and below each piece, so Redraw presents that much more than
// the rectangle.
constexpr LONG kShadow = 4;
constexpr LONG kShadowLevel = 4;
constexpr int kDisabledShade = 3;

// a x b / c without overflow; 0 when c is not positive.
LONG MulDivOrZero(LONG a, LONG b, LONG c) {
    // An empty range, or a bar too short to have a track, arrives here as c.
    if (c <= 0)
        return 0;
    return static_cast<LONG>(static_cast<LONGLONG>(a) * b / c);
}

} // namespace

CSlider::CSlider() {
    PostToMainWindow(TN_LAYOUT, 0, 0);
}

CSlider::CSlider(LONG id, LONG left, LONG top, LONG right, LONG bottom, const char* helpText)
    : CSlider(id, CRect(left, top, right, bottom), helpText) {}

CSlider::CSlider(LONG id, const RECT& rect, const char* helpText)
    : CVisualObject(id, rect, helpText) {
    PostToMainWindow(TN_LAYOUT, 0, 0);
}

void CSlider::SetPos(LONG position, LONG range) {
    // The range goes first, because the position is tested against the new one. A negative range
    // or a position outside it leaves the old value: SetPos(-1, 20) changes only the range.
    if (range >= 0)
        m_range = range;
    if (position >= 0 && position < m_range)
        m_position = position;
    PlaceThumb();
    Redraw();
}

void CSlider::Layout() {
    const CRect s = ScreenRect();
    const LONG w = s.Width(), h = s.Height();
    m_laidOut = TRUE;
    if (IsVertical()) {
        // Each arrow area is 4 pixels shorter than the bar is wide, so a 24-pixel bar has arrows
        // of 20. The areas are fixed in screen coordinates, so a slider that moves needs another
        // Layout.
        m_firstArrow = CRect(s.left, s.top, s.right, s.top + w - 4);
        m_secondArrow = CRect(s.left, s.bottom - w + 4, s.right, s.bottom);
        return;
    }
    m_firstArrow = CRect(s.left, s.top, s.left + h - 4, s.bottom);
    m_secondArrow = CRect(s.right - h + 4, s.top, s.right, s.bottom);
    SetFlags(VoFocusable, TRUE);
    PlaceThumb();
}

// The track begins h - 4 from the left edge and the thumb travels w - 2h - 4. For 200 by 20 and
// position 50 of 100 that is 16 + 156 * 50 / 100 = 94.
LONG CSlider::ThumbLeft() const {
    const CRect s = ScreenRect();
    const LONG w = s.Width(), h = s.Height();
    return s.left + h - 4 + MulDivOrZero(w - 2 * h - 4, m_position, m_range);
}

void CSlider::PlaceThumb() {
    if (IsVertical())
        return;
    const CRect s = ScreenRect();
    const LONG left = ThumbLeft();
    m_thumb = CRect(left, s.top, left + kThumbWidth, s.bottom);
}

// The last position is range - 1, which puts the thumb at the track's end; a range below 2 would
// divide by 0. For 24 by 200, range 11 and position 5, the track is 136 and the offset 68.
LONG CSlider::ThumbOffset() const {
    if (m_range < 2)
        return 0;
    // A bar too short for its track keeps the thumb at the top instead of moving it upwards.
    const LONG w = m_rect.Width(), h = m_rect.Height();
    const LONG track = std::max<LONG>(h - 3 * w + 8, 0);
    return static_cast<LONG>(static_cast<LONGLONG>(track) * m_position / (m_range - 1));
}

// Reverses ThumbLeft, but aims 6 pixels inside the thumb's left edge: on a 200 by 20 slider with
// range 100, x 100 from the left gives (100 - 22) * 100 / 156 = 50, whose thumb starts at 94. The
// upper bound is held at 0 or more because std::clamp needs its bounds in order.
LONG CSlider::PosFromX(LONG x) const {
    const CRect s = ScreenRect();
    const LONG w = s.Width(), h = s.Height();
    return std::clamp<LONG>(MulDivOrZero(x - s.left - h - 2, m_range, w - 2 * h - 4), 0,
                            std::max<LONG>(m_range, 0));
}

LONG CSlider::Step() const {
    // A range of 100 steps by 6; a range below 32 steps by 1.
    return std::max<LONG>(m_range / 16, 1);
}

void CSlider::Changed() {
    PlaceThumb();
    Redraw();
    // The notice goes out even when the position was already at its end and did not move.
    NotifyParent(this, TN_CHANGED, m_position);
}

void CSlider::SetCapture(BOOL on) {
    CVisualObject::SetCapture(on);
    // Only captures taken through this override count as drags. TrackArrow calls the base
    // directly, so resting on an arrow does not start one.
    m_dragging = on;
}

void CSlider::Redraw() {
    LockBackBuffer();
    Draw();
    UnlockBackBuffer();
    const CRect s = ScreenRect();
    PresentArea(s.left, s.top, s.right + kShadow, s.bottom + kShadow);
}

LRESULT CSlider::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TN_LAYOUT)
        Layout();
    return CVisualObject::HandleMessage(message, wParam, lParam);
}

LRESULT CSlider::VerticalButtonDown(LONG y) {
    const CRect s = ScreenRect();
    const LONG w = s.Width();
    const LONG offset = m_range >= 2 ? ThumbOffset() : m_range - 1;
    const LONG fromTop = y - s.top;
    // Arrows are tested first, then the thumb, then the track on either side of it. The thumb
    // covers offset + w - 4 up to offset + 2w - 4, as in Draw: with width 24 and offset 68, a
    // press 88 to 131 below the top is on it, less pages up and more pages down.
    if (fromTop < w) {
        NotifyParent(this, TN_LINEUP, 0);
    } else if (s.bottom - y < w - 4) {
        NotifyParent(this, TN_LINEDOWN, 0);
    } else if (fromTop - w + 4 >= offset && fromTop - 2 * w + 4 < offset) {
        // On the thumb: a drag starts.
        SetCapture(TRUE);
    } else if (fromTop - w + 4 >= offset) {
        // Below the thumb. Held down, it pages on; it never pages the other way until the
        // button comes up.
        if (m_pageMode != 1) {
            NotifyParent(this, TN_PAGEDOWN, 0);
            m_pageMode = 2;
        }
    } else if (m_pageMode != 2) {
        NotifyParent(this, TN_PAGEUP, 0);
        m_pageMode = 1;
    }
    return 1;
}

LRESULT CSlider::HorizontalButtonDown(LONG x, LONG y) {
    const CPoint point(x, y);
    if (m_firstArrow.PtInRect(point)) {
        m_position = std::max<LONG>(m_position - Step(), 0);
    } else if (m_secondArrow.PtInRect(point)) {
        m_position = std::min<LONG>(m_position + Step(), m_range);
    } else {
        // A press on the track brings the thumb to the pointer first, so PlaceThumb must run
        // before the thumb is tested for a drag.
        m_position = PosFromX(x);
        PlaceThumb();
        if (!m_thumbDrag) {
            m_thumbDrag = m_thumb.PtInRect(point);
            if (m_thumbDrag && !TestFlags(VoCapture))
                SetCapture(TRUE);
        }
    }
    Changed();
    return 1;
}

LRESULT CSlider::OnLButtonDown(WPARAM, LONG x, LONG y) {
    if (!Usable())
        return 0;
    return IsVertical() ? VerticalButtonDown(y) : HorizontalButtonDown(x, y);
}

void CSlider::TrackArrow(const CRect& arrow, BOOL* lit, LONG x, LONG y) {
    if (arrow.PtInRect(CPoint(x, y))) {
        if (!*lit) {
            *lit = TRUE;
            Redraw();
        }
        if (!TestFlags(VoCapture))
            CVisualObject::SetCapture(TRUE);
    } else if (*lit) {
        // A drag keeps its capture when it passes over an arrow.
        if (!m_dragging)
            CVisualObject::SetCapture(FALSE);
        *lit = FALSE;
        Redraw();
    }
}

LRESULT CSlider::OnMouseMove(WPARAM wParam, LONG x, LONG y) {
    if (!Usable())
        return 0;
    TrackArrow(m_firstArrow, &m_firstArrowLit, x, y);
    TrackArrow(m_secondArrow, &m_secondArrowLit, x, y);
    const bool vertical = IsVertical();
    // The horizontal slider takes the focus under the pointer, since OnKeyDown ignores keys
    // without it.
    if (!vertical && !TestFlags(VoFocus))
        Parent()->SetFocusChild(this, TRUE);
    if (TestFlags(VoCapture) && m_dragging) {
        const CRect s = ScreenRect();
        if (vertical) {
            const LONG w = s.Width(), h = s.Height();
            const LONG last = std::max<LONG>(m_range - 1, 0);
            // For 24 by 200 and range 11, a pointer 94 below the top asks for 10 * 70 / 140 = 5.
            // The thumb follows only when the parent answers with SetPos.
            const LONG next =
                m_range > 1 ? MulDivOrZero(m_range - 1, y - s.top - 24, h - 3 * w + 12) : last;
            NotifyParent(this, TN_SCROLLTO, std::clamp<LONG>(next, 0, last));
            // Straying more than one width away ends the drag.
            if (s.left - x > w || x - s.right > w || s.top - y > w || y - s.bottom > w)
                SetCapture(FALSE);
        } else if (m_thumbDrag) {
            m_position = PosFromX(x);
            Changed();
        }
    } else if (wParam & MK_LBUTTON) {
        // Moving with the button held repeats the action of the arrow or the track.
        OnLButtonDown(wParam, x, y);
    }
    return 0;
}

LRESULT CSlider::OnMouseRepeat(WPARAM wParam, LONG x, LONG y) {
    if (!Usable())
        return 0;
    const CPoint point(x, y);
    // A horizontal slider repeats only on its arrows. A vertical one goes through OnMouseMove,
    // which carries on a drag or repeats the press.
    if (!IsVertical() && TestFlags(VoCapture) &&
        (m_firstArrow.PtInRect(point) || m_secondArrow.PtInRect(point)))
        return OnLButtonDown(wParam | MK_LBUTTON, x, y);
    if (IsVertical() && wParam == MK_LBUTTON)
        return OnMouseMove(wParam, x, y);
    return 1;
}

LRESULT CSlider::OnLButtonUp(WPARAM, LONG, LONG) {
    if (!Usable())
        return 0;
    // The next press may page either way again.
    m_pageMode = 0;
    if (m_dragging) {
        // The parent hears of the end while IsDragging is still TRUE.
        NotifyParent(this, TN_DRAGENDED, 0);
        SetCapture(FALSE);
        m_thumbDrag = FALSE;
    }
    return 0;
}

LRESULT CSlider::OnLButtonDblClk(WPARAM wParam, LONG x, LONG y) {
    if (!OnLButtonDown(wParam, x, y))
        return 0;
    return OnLButtonUp(wParam, x, y) ? 1 : 0;
}

LRESULT CSlider::OnKeyDown(WPARAM key) {
    if (IsVertical() || !TestFlags(VoFocus) || !Usable())
        return 0;
    if (key == VK_LEFT)
        m_position = std::max<LONG>(m_position - Step(), 0);
    else if (key == VK_RIGHT)
        m_position = std::min<LONG>(m_position + Step(), m_range);
    else
        return 0;
    Changed();
    return 1;
}

void CSlider::SaveState(BYTE* slot) {
    const std::int32_t values[2] = {m_position, m_range};
    std::memcpy(slot, values, sizeof values);
}

void CSlider::LoadState(const BYTE* slot) {
    std::int32_t values[2];
    std::memcpy(values, slot, sizeof values);
    // Both values are taken as stored, without a redraw or a notice.
    m_position = values[0];
    m_range = values[1];
    PlaceThumb();
}

void CSlider::Draw() {
    const CControlDrawing drawing(this, kShadow);
    if (!drawing)
        return;
    const CRect& s = drawing.Screen();
    const CGameBitmap* set = InterfaceArt.scrlbars.get();
    const LONG w = s.Width(), h = s.Height();
    // The size test also keeps the divisions by w and h below from meeting 0.
    if (set && w > 0 && h > 0) {
        // Every piece with its shadow.
        auto piece = [set](LONG x, LONG y, LONG frame) {
            set->DrawShadow(x + kShadow, y + kShadow, frame, kShadowLevel, FALSE);
            set->DrawOwn(x, y, frame, 0, FALSE);
        };
        if (IsVertical()) {
            piece(s.left, s.top, m_firstArrowLit ? kUpArrowLit : kUpArrow);
            for (LONG i = 1; i < h / w; ++i)
                piece(s.left, s.top + i * w, kVerticalTrack);
            // The same offset as the thumb test in VerticalButtonDown; the two must change
            // together.
            piece(s.left, s.top + w - 4 + ThumbOffset(), kVerticalThumb);
            piece(s.left, s.bottom - w, m_secondArrowLit ? kDownArrowLit : kDownArrow);
        } else {
            piece(s.left, s.top, m_firstArrowLit ? kLeftArrowLit : kLeftArrow);
            for (LONG i = 1; i < w / h; ++i)
                piece(s.left + i * h, s.top, kHorizontalTrack);
            piece(ThumbLeft() + 1, s.top, kHorizontalThumb);
            piece(s.right - h, s.top, m_secondArrowLit ? kRightArrowLit : kRightArrow);
        }
    }
    if (!TestFlags(VoEnabled))
        ShadeRect(s.left - 1, s.top - 1, s.right + 1, s.bottom + 1, kDisabledShade);
}
