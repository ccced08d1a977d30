// CQuickItemBar: the strip of 24 spell slots along the bottom of the battle view (two rows of
// twelve, slot i for spell bit i of the selection). It keeps the player's choice of slot, the
// slots bound to F5 to F8, and a magic item of the selected hero put to use, whose spell
// replaces the slot choice until it is cast or dropped. The view reads the choice when it
// chooses the cursor and sends a cast.
//
// Main thread only.
#pragma once

#include <array>
#include <string>

#include "shell/panel.h"

class CBattleView;

// Messages of the bar.
inline constexpr UINT MsgClearSlot = 1041; // the chosen slot goes
inline constexpr UINT MsgSpellKey = 1047;  // F5 to F8: (n 0..3, Ctrl held)

class CQuickItemBar : public CPanel {
public:
    static constexpr LONG BarId = 3;
    static constexpr int SlotCount = 24;
    static constexpr int SlotsPerRow = 12;
    static constexpr int KeyCount = 4;
    // Slots and their pitch in pixels; the first slot lies this far from the bar's corner.
    static constexpr int SlotSide = 36;
    static constexpr int SlotPitch = 38;
    static constexpr int SlotInset = 6;
    static constexpr int Height = 90;
    // Spells 1 to this have an entry in the item table.
    static constexpr int ItemSpellCount = 28;

    CQuickItemBar(LONG id, const RECT& rect);

    // The bar's pictures (with the side pieces on screens wider than 640), the slots the
    // selection lacks empty, the chosen slot greyed and the key bound to each slot.
    void Draw() override;
    // The same on the locked back buffer.
    void DrawBar() const;
    // The spell values of the slot under the pointer; null over no slot or one the selection
    // lacks.
    const char* GetText() const override;
    // The spell values of an available slot from the view's spell summary: its name and mana
    // cost, the damage, level and duration when there are any, and one effect value.
    std::string TooltipText(int slot) const;
    // 1041 and 1047 are the bar's; everything else goes to the toolkit.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // A left press chooses the slot under the point when the selection has it.
    LRESULT OnLButtonDown(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDblClk(WPARAM flags, LONG x, LONG y) override;
    // An item dragged over the bar goes back to the container it came from.
    LRESULT OnLButtonUp(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnRButtonDown(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnRButtonUp(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnRButtonDblClk(WPARAM flags, LONG x, LONG y) override;
    // A move closes the selection box; with the left button held it presses, with the right
    // one it clears the choice. Not handled.
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    // The held button's repeat presses again.
    LRESULT OnMouseRepeat(WPARAM flags, LONG x, LONG y) override;

    // The slot under a screen point; the gap pixels belong to the slot left of or above them.
    // -1 off the slots.
    int SlotAt(LONG x, LONG y) const;
    // Whether the selection has the slot (bit i of the view's spell-button union).
    bool IsSlotAvailable(int slot) const;
    // 1 when the slot bound to key n (0 for F5) is one the selection has; 0 otherwise.
    int IsKeyUsable(int n) const;
    // Puts to use the item at the index of the first selected unit's item list: its spell
    // (property 41) less 1 is the choice.
    void ChooseItem(int index);
    // A chosen item is used up: one piece leaves the first selected unit's item list. An index
    // that no longer names an item, or no unit, clears the choice and touches nothing.
    void EndItemChoice();
    // Drops a chosen item without using it up (the mode ended or the selection changed).
    void CancelItemChoice() {
        itemSpell = -1;
        itemIndex = -1;
    }
    // Whether the current choice must target a unit. An item whose spell has no entry in the
    // table (outside 1 to 28) needs one.
    bool ChoiceNeedsUnit() const;
    // The choice the view casts: the item's spell index when an item is chosen, else the slot.
    int Choice() const { return itemSpell >= 0 ? itemSpell : selectedSlot; }
    // The spell-book margin: (screen width - 640) / 2, 0 while the shop lies over the battle.
    int Margin() const;

    int selectedSlot = -1;
    std::array<int, KeyCount> keySlots{-1, -1, -1, -1};
    int itemSpell = -1;
    int itemIndex = -1;

private:
    void Bind(int key);
    // The screen corner of slot i.
    POINT SlotCorner(int slot) const;
    mutable std::string m_tooltip;
};

// The bar of the main window, or null when it is not a quick-item bar.
CQuickItemBar* FindQuickItemBar();
// Whether spell slot i, or an item's spell n, must target a unit.
bool SlotNeedsUnit(int slot);
bool ItemSpellNeedsUnit(int spell);
