// The quick-item bar's choice of slot or item, its key bindings and its hit areas.
#include "battle/quickitembar.h"

#include "battle/backpackview.h"
#include "battle/battleview.h"
#include "battle/clientitem.h"
#include "battle/clientstate.h"
#include "battle/itemcontainer.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "shell/mainwindow.h"

namespace {

// Whether a choice must target a unit (1) or may target any cell (0): by slot, and by the
// spell of a chosen item (spell 1 first).
constexpr std::array<BYTE, CQuickItemBar::SlotCount> kSlotNeedsUnit = {
    1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1};
// Indexed by spell less 1, while the slot table takes the slot as it is: spell 7 reads index 6, a
// 0, and may target any cell.
constexpr std::array<BYTE, CQuickItemBar::ItemSpellCount> kItemNeedsUnit = {
    1, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 1};
// The property of an item that names the spell it casts.
constexpr BYTE kCastSpellProperty = 41;
// SlotAt reaches this far right and down from the first slot's corner less one pixel.
constexpr int kHitLeftInset = 5;
// Both limits are inclusive and keep SlotAt within the 24 slots: 455 / 38 is column 11 and 74 / 38
// is row 1. They depend on SlotPitch and SlotsPerRow and must change with them.
constexpr int kHitWidth = 455;
constexpr int kHitHeight = 74;
// The Win32 mouse flags MK_LBUTTON and MK_RBUTTON.
constexpr WPARAM kLeftHeld = 1;
constexpr WPARAM kRightHeld = 2;

CBattleView* View() {
    const CMainWindow* window = GetMainWindow();
    // Null when there is no window or its current view is not a battle view, so callers must test
    // it.
    return window ? dynamic_cast<CBattleView*>(window->BattleView) : nullptr;
}

// The first selected object's item list, or null.
CClientItems* FirstSelectedItems() {
    CBattleView* view = View();
    CGameObject* first = view ? view->FirstSelected() : nullptr;
    return first ? &first->items : nullptr;
}

} // namespace

bool SlotNeedsUnit(int slot) {
    // A slot outside the table, including -1 for no choice, counts as needing a unit. The range
    // test also guards the index.
    return slot < 0 || slot >= CQuickItemBar::SlotCount || kSlotNeedsUnit[size_t(slot)] != 0;
}

bool ItemSpellNeedsUnit(int spell) {
    return spell < 1 || spell > CQuickItemBar::ItemSpellCount ||
           kItemNeedsUnit[size_t(spell - 1)] != 0;
}

CQuickItemBar* FindQuickItemBar() {
    return dynamic_cast<CQuickItemBar*>(FindBattlePanel(BattlePanel::BottomBar));
}

CQuickItemBar::CQuickItemBar(LONG id, const RECT& rect) : CPanel(id, rect) {}

int CQuickItemBar::Margin() const {
    if (BattleFlags() & BattleShopOpen)
        return 0;
    // A 1024 pixel screen gives 192. Screens of 640 or less give 0, so the margin is not negative.
    return ScreenWidth > 640 ? static_cast<int>(ScreenWidth - 640) / 2 : 0;
}

int CQuickItemBar::SlotAt(LONG x, LONG y) const {
    const CRect r = ScreenRect();
    const LONG dx = x - r.left - kHitLeftInset - Margin();
    const LONG dy = y - r.top - kHitLeftInset;
    // Negative offsets must go before the division, which rounds towards zero and would put -1
    // into slot 0.
    if (dx < 0 || dy < 0 || dy > kHitHeight || dx > kHitWidth)
        return -1;
    // dx 100 and dy 40 give column 2 in row 1, slot 14.
    return static_cast<int>(dx / SlotPitch + SlotsPerRow * (dy / SlotPitch));
}

bool CQuickItemBar::IsSlotAvailable(int slot) const {
    const CBattleView* view = View();
    // The range is tested before the shift, so SlotAt's -1 can be passed in directly.
    return view && slot >= 0 && slot < SlotCount && (view->spellButtonUnion >> slot & 1) != 0;
}

int CQuickItemBar::IsKeyUsable(int n) const {
    if (n < 0 || n >= KeyCount || keySlots[size_t(n)] < 0)
        return 0;
    return IsSlotAvailable(keySlots[size_t(n)]) ? 1 : 0;
}

void CQuickItemBar::ChooseItem(int index) {
    const CClientItems* items = FirstSelectedItems();
    // An index that names no item leaves an earlier choice standing.
    if (!items || index < 0 || size_t(index) >= items->size() || !(*items)[size_t(index)])
        return;
    itemIndex = index;
    // Stored from 0, so property value 1 becomes 0. A value of 0 becomes -1, which Choice and
    // EndItemChoice read as no item chosen.
    itemSpell = static_cast<int>((*items)[size_t(index)]->GetProperty(kCastSpellProperty)) - 1;
}

void CQuickItemBar::EndItemChoice() {
    if (itemSpell < 0)
        return;
    CClientItems* items = FirstSelectedItems();
    // The selection and its list may have changed since ChooseItem, so the index is tested again
    // before use.
    if (items && itemIndex >= 0 && size_t(itemIndex) < items->size() &&
        (*items)[size_t(itemIndex)]) {
        const auto at = items->begin() + itemIndex;
        // The item leaves the list when its last piece is used; with pieces left, the lower count
        // stays.
        if (--(*at)->count <= 0)
            items->erase(at);
        // The backpack shows the unit's list anew.
        if (auto* backpack = dynamic_cast<CBackpackView*>(FindBattlePanel(BattlePanel::SidePanel)))
            backpack->BindToUnit(View()->FirstSelected()->id);
    }
    itemSpell = -1;
    itemIndex = -1;
}

bool CQuickItemBar::ChoiceNeedsUnit() const {
    // itemSpell counts from 0 and the test from 1, hence the 1 added. A chosen item goes before
    // the slot, as in Choice.
    if (itemSpell >= 0)
        return ItemSpellNeedsUnit(itemSpell + 1);
    return SlotNeedsUnit(selectedSlot);
}

void CQuickItemBar::Bind(int key) {
    int slot = selectedSlot;
    // Without a chosen slot, the one under the pointer is bound. The key must be 0 to 3, which
    // HandleMessage has tested.
    if (slot < 0)
        slot = SlotAt(MousePointer.X(), MousePointer.Y());
    if (slot < 0)
        return;
    // A slot keeps one key at most: if key 0 holds slot 5 and key 2 is bound to it, key 0 becomes
    // -1.
    for (int& held : keySlots)
        if (held == slot)
            held = -1;
    keySlots[size_t(key)] = slot;
}

LRESULT CQuickItemBar::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case MsgClearSlot:
        selectedSlot = -1;
        break;
    case MsgSpellKey: {
        const int n = static_cast<int>(wParam);
        if (n < 0 || n >= KeyCount)
            break;
        // A nonzero lParam binds the key; otherwise the key chooses its slot, and an unbound key
        // leaves the choice alone.
        if (lParam)
            Bind(n);
        else if (keySlots[size_t(n)] >= 0)
            selectedSlot = keySlots[size_t(n)];
        break;
    }
    default:
        break;
    }
    // The bar's own two messages are passed on as well, so the result is the base panel's in each
    // case.
    return CPanel::HandleMessage(message, wParam, lParam);
}

LRESULT CQuickItemBar::OnLButtonDown(WPARAM, LONG x, LONG y) {
    const int slot = SlotAt(x, y);
    // A press beside the slots or on one the selection lacks keeps the old choice, yet still
    // counts as handled.
    if (IsSlotAvailable(slot))
        selectedSlot = slot;
    return 1;
}

LRESULT CQuickItemBar::OnLButtonDblClk(WPARAM flags, LONG x, LONG y) {
    // Windows sends a double click in place of the second press, so it is treated as one and quick
    // clicks are not lost.
    return OnLButtonDown(flags, x, y);
}

LRESULT CQuickItemBar::OnLButtonUp(WPARAM, LONG, LONG) {
    ReturnDraggedItem();
    return 1;
}

LRESULT CQuickItemBar::OnMouseMove(WPARAM flags, LONG x, LONG y) {
    if (MousePointer.IsFrameActive())
        MousePointer.EndFrame();
    // With both buttons held the left one wins.
    if (flags & kLeftHeld)
        OnLButtonDown(flags, x, y);
    else if (flags & kRightHeld)
        OnRButtonDown(flags, x, y);
    return 0;
}

LRESULT CQuickItemBar::OnMouseRepeat(WPARAM flags, LONG x, LONG y) {
    return OnLButtonDown(flags, x, y);
}

LRESULT CQuickItemBar::OnRButtonDblClk(WPARAM, LONG, LONG) {
    // Nothing to clear here: the first press has dropped the choice and the release does so again.
    return 1;
}

LRESULT CQuickItemBar::OnRButtonDown(WPARAM, LONG, LONG) {
    selectedSlot = -1;
    return 1;
}

LRESULT CQuickItemBar::OnRButtonUp(WPARAM, LONG, LONG) {
    // Clears on release too, so a right press begun elsewhere and let go over the bar also drops
    // the slot. A chosen item is not touched.
    selectedSlot = -1;
    return 1;
}
