// The information window as the container of the worn items of the player's own unit: taking
// items off for a drag and putting dragged items on.
#include <memory>
#include <string>

#include "battle/battleview.h"
#include "battle/clientitem.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "battle/infowindow.h"
#include "battle/quickitembar.h"
#include "foundation/graphics/cursor.h"
#include "shell/mainwindow.h"

namespace {

constexpr WPARAM kLeftHeld = 1;
// Bits of an item's flags byte.
constexpr BYTE kItemStacked = 0x01;
constexpr BYTE kItemFighters = 0x02;
constexpr BYTE kItemMages = 0x04;
constexpr BYTE kItemUsedFromHand = 0x10;

bool IsWeaponHand(int slot) {
    return slot == 0 || slot == 1;
}

// Striking, shooting or casting: the weapon hands are busy.
bool HandsBusy(const CUnit& unit) {
    return unit.shownAction == CommandStrike || unit.shownAction == CommandShoot ||
           unit.shownAction == CommandCast;
}

bool IsDocument(const CClientItem& item) {
    return !(item.flags & (kItemFighters | kItemMages)) && (item.type & 0xF00) == 0xE00 &&
           (item.type & 0x1F) == 0x1C;
}

bool Suits(const CClientItem& item, const CUnit& unit) {
    const bool mage = (unit.unitFlags & UnitFlagMage) != 0;
    return ((item.flags & kItemFighters) && !mage) || ((item.flags & kItemMages) && mage);
}

// A spell book the unit can't learn from: only mages learn, and not a spell they know.
bool TeachesNothing(const CClientItem& item, const CUnit& unit) {
    const LONG spell = item.GetProperty(ItemPropertyTeachSpell);
    if (spell == 0)
        return false;
    return !(unit.unitFlags & UnitFlagMage) ||
           (spell > 0 && spell < 32 && (unit.spellMask >> spell & 1));
}

// The item goes to the container the drag started from (ownership passes).
void ReturnToSource(const CMainWindow& w, CClientItem* item, int index) {
    if (!item)
        return;
    if (auto* source = static_cast<CItemContainer*>(w.DragSource))
        source->ReturnItem(item, index);
    else
        delete item;
}

} // namespace

void CInfoWindow::SendBack(CClientItem* item, int index) {
    if (CMainWindow* w = GetMainWindow()) {
        ReturnToSource(*w, item, index);
        w->EndDragItem();
    } else {
        delete item;
    }
}

void CInfoWindow::ReturnItem(CClientItem* item, int index) {
    std::unique_ptr<CClientItem> owned(item);
    CUnit* unit = view ? AsUnit(view->ObjectAt(m_dragUnit)) : nullptr;
    if (!unit || index < 0 || index >= WornSlots || unit->wornItems[size_t(index)])
        return; // nowhere to go back to: the host's next item list tells the truth
    owned->containerKind = ItemContainerWorn;
    unit->wornItems[size_t(index)] = std::move(owned);
    unit->unitFlags |= UnitFlagPortraitStale;
    unit->ChooseSpriteSet();
    HandleMessage(MsgViewChanged, 0, 0);
}

std::unique_ptr<CClientItem> CInfoWindow::TakeItem(int slot) {
    const int flags = BattleFlags();
    CUnit* unit = WindowUnit();
    if (GetMainWindow() == nullptr || GetMainWindow()->DragItem ||
        (flags != BattleShown && !(flags & BattleShopOpen)) || !unit || !view ||
        unit->owner != view->OwnPlayerIndex() || slot < 0 || slot >= WornSlots ||
        (IsWeaponHand(slot) && HandsBusy(*unit)))
        return nullptr;
    unit->unitFlags |= UnitFlagPortraitStale;
    HandleMessage(MsgViewChanged, 0, 0);
    std::unique_ptr<CClientItem> item = std::move(unit->wornItems[size_t(slot)]);
    m_takenIndex = slot;
    m_dragUnit = unit->id;
    unit->ChooseSpriteSet();
    PassToRoot(MsgItemsChanged, WPARAM(Id()), 0);
    return item;
}

DropOutcome CInfoWindow::DropItem(int slot) {
    CMainWindow* w = GetMainWindow();
    if (!w || !w->DragItem || !view)
        return DropOutcome::Nothing;
    auto* d = static_cast<CClientItem*>(w->DragItem);
    if (view->SelectedCount() >= 1) {
        const CGameObject* first = view->FirstSelected();
        if (first && first->owner != view->OwnPlayerIndex())
            return DropOutcome::StaysOnPointer;
    }
    if (IsDocument(*d))
        w->PostMessage(MsgOpenDocuments, 0, 0);
    const int index = w->DragIndex;
    CUnit* unit = WindowUnit();
    if (!unit || (IsWeaponHand(slot) && HandsBusy(*unit)) || !Suits(*d, *unit) ||
        TeachesNothing(*d, *unit)) {
        SendBack(d, index);
        return DropOutcome::SentBack;
    }
    if ((d->flags & kItemStacked) && (d->flags & kItemUsedFromHand)) {
        // Put to use from the hand: the item goes back and is chosen for use.
        SendBack(d, index);
        if (CQuickItemBar* bar = FindQuickItemBar())
            bar->ChooseItem(index);
        view->SetCommandMode(UseItemMode);
        return DropOutcome::PutToUse;
    }
    // Only the twelve worn slots take items.
    if (slot < 0 || slot >= WornSlots) {
        SendBack(d, index);
        return DropOutcome::SentBack;
    }
    const auto* source = static_cast<CItemContainer*>(w->DragSource);
    const int from = source ? source->ContainerCode() : 0;
    if (d->flags & kItemStacked) {
        // One piece of a stack goes on; the rest goes back.
        std::unique_ptr<CClientItem> rest;
        if (d->count > 1) {
            rest = std::make_unique<CClientItem>(*d);
            rest->count = d->count - 1;
            d->count = 1;
        }
        view->SendBlock34(from, index, 1, slot + 1, d->count);
        delete d;
        if (rest)
            SendBack(rest.release(), index);
        else
            w->EndDragItem();
        return DropOutcome::OnePieceOn;
    }
    // Equipment: what the slot held, and a second hand that can't stay, go back.
    CClientItem* old = unit->wornItems[size_t(slot)].release();
    ReturnToSource(*w, old, index);
    if (slot == 0 && d->IsTwoHanded())
        ReturnToSource(*w, unit->wornItems[1].release(), index);
    else if (slot == 1 && unit->wornItems[0] && unit->wornItems[0]->IsTwoHanded())
        ReturnToSource(*w, unit->wornItems[0].release(), index);
    unit->unitFlags |= UnitFlagPortraitStale;
    HandleMessage(MsgViewChanged, 0, 0);
    d->containerKind = ItemContainerWorn;
    const LONG count = d->count;
    unit->wornItems[size_t(slot)].reset(d);
    view->SendBlock34(from, index, 1, slot + 1, count);
    w->EndDragItem();
    unit->ChooseSpriteSet();
    PassToRoot(MsgItemsChanged, WPARAM(Id()), 0);
    return DropOutcome::PutOn;
}

LRESULT CInfoWindow::OnLButtonDblClk(WPARAM, LONG x, LONG y) {
    const int v = SlotAt(x, y);
    if (v == 0)
        return 1;
    CUnit* unit = WindowUnit();
    if (!unit || !(unit->unitFlags & UnitFlagComposedHuman))
        return 0;
    if (std::unique_ptr<CClientItem> item = TakeItem(v - 1)) {
        // Into the backpack, which the battle does not show yet: the item goes back on.
        ReturnItem(item.release(), m_takenIndex);
    }
    return 1;
}

LRESULT CInfoWindow::OnMouseMove(WPARAM flags, LONG x, LONG y) {
    CMainWindow* w = GetMainWindow();
    if (!(flags & kLeftHeld) || !w || w->DragItem)
        return 0;
    CUnit* unit = WindowUnit();
    if (!unit || !(unit->unitFlags & UnitFlagComposedHuman))
        return 0;
    const int v = SlotAt(x, y);
    if (v == 0)
        return 0;
    std::unique_ptr<CClientItem> item = TakeItem(v - 1);
    if (!item)
        return 0;
    // An item whose picture the data lacks is carried with the backpack cursor's picture.
    const std::string cursor = item->IsPictureMissing()
                                   ? std::string("graphics\\cursors\\backpack\\sprites.16a")
                                   : item->PicturePath();
    item->containerKind = ItemContainerWorn;
    w->BeginDragItem(item.release(), static_cast<CItemContainer*>(this), cursor.c_str(),
                     m_takenIndex);
    if (w->DragCursor)
        w->DragCursor->Select();
    unit->unitFlags |= UnitFlagPortraitStale;
    HandleMessage(MsgViewChanged, 0, 0);
    if (CVisualObject* parent = Parent())
        parent->HandleMessage(MsgItemsChanged, WPARAM(Id()), 0);
    unit->dirty = 1;
    return 0;
}
