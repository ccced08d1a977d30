// CBackpackPanel: the backpack of the selected hero, a strip 90 pixels high along the bottom of
// the battle view left of the right-hand column: a scroll arrow at each end, a row of 80-pixel
// item cells with counts, the money cell, tooltips, a sparkle on magic items, and drag and drop
// with the information window, the quick-item bar, the map and itself. The list is the host's:
// every move goes to the host, and the strip shows what the host's answer says.
//
// Main thread only.
#pragma once

#include "battle/backpackview.h"
#include "battle/itemgrid.h"

class CBackpackPanel : public CItemGrid, public CBackpackView {
public:
    static constexpr LONG Height = 90;
    static constexpr LONG ArrowWidth = 32;
    static constexpr LONG ArrowHeight = 88;
    // The strip ends 16 pixels after the right arrow.
    static constexpr LONG RightGap = 16;
    // Cells lie this far below the strip's top.
    static constexpr LONG CellTop = 6;

    CBackpackPanel();
    CBackpackPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom);
    CBackpackPanel(LONG id, const RECT& rect);

    // The tooltip under the pointer: the arrows, the money, an item, or "no items".
    const char* GetText() const override;
    void Draw() override;
    // With the left button held over an item, starts dragging it (Shift: the whole stack, money
    // without Shift 1000).
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    // The held button's repeat scrolls like a press.
    LRESULT OnMouseRepeat(WPARAM flags, LONG x, LONG y) override;
    // The arrows scroll.
    LRESULT OnLButtonDown(WPARAM flags, LONG x, LONG y) override;
    // A dragged item is dropped on the cell under the pointer.
    LRESULT OnLButtonUp(WPARAM flags, LONG x, LONG y) override;
    // An item is put on; the money cell asks how much gold to drop.
    LRESULT OnLButtonDblClk(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnRButtonDown(WPARAM, LONG, LONG) override { return 1; }
    LRESULT OnRButtonUp(WPARAM, LONG, LONG) override { return 1; }
    LRESULT OnRButtonDblClk(WPARAM, LONG, LONG) override { return 1; }

    int InsertItem(std::unique_ptr<CClientItem> record, int position) override;
    int AddItem(std::unique_ptr<CClientItem> record) override;
    // Screen coordinates; y >= 0 lenient (drops: the arrows name the first and last visible
    // cells), the point (x, -y) strict (only a cell with an item).
    int HitTest(LONG x, LONG y) const override;
    int GetKind() const override { return ItemContainerBackpack; }
    CGameObject* DragUnit() const override;

    // The battle view's selection binds the strip to a unit (0: none).
    void BindToUnit(WORD unitId) override;

    // The margin at each end: ((screen width - 240) mod 80) / 2.
    static LONG Margin();
    // The screen corner of visible cell i.
    POINT CellCorner(int cell) const;
    // Whether a screen point lies on the left or the right arrow.
    bool OnLeftArrow(LONG x, LONG y) const;
    bool OnRightArrow(LONG x, LONG y) const;

protected:
    bool HostKeepsList() const override { return true; }

private:
    void Init();
    // The strip's frame, side pieces and arrows.
    void DrawFrame(const CRect& r) const;
    void DrawCell(int cell) const;
    mutable std::string m_tooltip;
};

// The backpack of the main window, or null.
CBackpackPanel* FindBackpackPanel();
