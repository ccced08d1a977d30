// A slider, chosen by its shape. A tall one is the vertical scroll bar of list and text boxes:
// it only asks its parent to scroll (TN_SCROLLTO, TN_LINEUP, TN_LINEDOWN, TN_PAGEUP,
// TN_PAGEDOWN) and the list answers with SetPos. A wide one is a value slider with a position in
// 0..range that it moves itself and reports with TN_CHANGED; it takes the focus and the Left and
// Right keys. A drag that ends with the button's release reports TN_DRAGENDED.
//
// A new slider posts TN_LAYOUT to the main window; the message comes back down the tree once the
// slider has been attached, and every slider that sees it lays itself out (arrow and thumb areas
// in screen coordinates).
#pragma once

#include "shell/visualobject.h"

class CSlider : public CVisualObject {
public:
    CSlider();
    CSlider(LONG id, LONG left, LONG top, LONG right, LONG bottom, const char* helpText = nullptr);
    CSlider(LONG id, const RECT& rect, const char* helpText = nullptr);

    // A range from 0 up replaces the range; a position inside 0..range-1 replaces the position.
    // Then Redraw.
    void SetPos(LONG position, LONG range);
    void Layout();
    // The base's capture, and a drag starts or ends with it.
    void SetCapture(BOOL on) override;
    // Draw, then the present of the rectangle and its 4-pixel shadow.
    void Redraw() override;
    void Draw() override;

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMouseMove(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnMouseRepeat(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnLButtonDblClk(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnKeyDown(WPARAM key) override;

    // Position, then range, as two 32-bit integers.
    void SaveState(BYTE* slot) override;
    UINT StateSize() override { return 8; }
    void LoadState(const BYTE* slot) override;

    bool IsVertical() const { return m_rect.Width() < m_rect.Height(); }
    LONG Position() const { return m_position; }
    LONG Range() const { return m_range; }
    BOOL IsLaidOut() const { return m_laidOut; }
    BOOL IsDragging() const { return m_dragging; }
    LONG PageMode() const { return m_pageMode; }
    const CRect& FirstArrow() const { return m_firstArrow; }
    const CRect& SecondArrow() const { return m_secondArrow; }
    const CRect& Thumb() const { return m_thumb; }

    // Pixels between the top of a vertical slider's track and its thumb.
    LONG ThumbOffset() const;
    // The position under a screen x of a horizontal slider, inside 0..range.
    LONG PosFromX(LONG x) const;

private:
    bool Usable() const { return Parent() && TestFlags(VoEnabled); }
    // The thumb of a horizontal slider for the current position: its left edge, and the area
    // clicks test.
    LONG ThumbLeft() const;
    void PlaceThumb();
    LONG Step() const;
    void Changed();
    LRESULT VerticalButtonDown(LONG y);
    LRESULT HorizontalButtonDown(LONG x, LONG y);
    // Lights or darkens an arrow under the pointer; the capture keeps the moves coming while the
    // pointer is over one.
    void TrackArrow(const CRect& arrow, BOOL* lit, LONG x, LONG y);

    BOOL m_laidOut = FALSE;
    BOOL m_dragging = FALSE;
    BOOL m_firstArrowLit = FALSE;
    BOOL m_secondArrowLit = FALSE;
    BOOL m_thumbDrag = FALSE;
    LONG m_pageMode = 0;
    CRect m_firstArrow;
    CRect m_secondArrow;
    CRect m_thumb;
    LONG m_position = 0;
    LONG m_range = 0;
};
