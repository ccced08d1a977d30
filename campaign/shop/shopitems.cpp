/*
 * Shows the shop's shelves, the goods laid on the table and the customer's backpack as scrolling
 * grids of cells, and moves items between them by drag or double click. A press remembers an
 * entry, the next move with the button held puts it into the main window's DragItem, and the panel
 * that gets the release checks it before its Drop takes it over. The drops of the stock and the
 * table file the item, report the move and end the drag; the balance is worked out again
 * afterwards. An item's containerKind tells the shop's goods from the customer's, so it must be
 * right before the item is priced, matched or inserted.
 */
#include "campaign/shop/shopitems.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "battle/infowindow.h"
#include "campaign/shop/shopscreen.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/screenfiles.h"
#include "platform/winmsg.h"
#include "shell/controls/uisound.h"
#include "shell/mainwindow.h"

namespace {

// Right and bottom edges are outside, so a point on the border of two neighbouring cells belongs
// to just one of them.
bool Inside(const RECT& r, LONG x, LONG y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

CClientItem* CarriedItem() {
    CMainWindow* w = GetMainWindow();
    return w ? static_cast<CClientItem*>(w->DragItem) : nullptr;
}

// The container code of the list the drag began in, or -1 without a window or a source. The drops
// read it to name the source of a move.
int DragSourceKind() {
    CMainWindow* w = GetMainWindow();
    const auto* source = w ? static_cast<CItemContainer*>(w->DragSource) : nullptr;
    return source ? source->ContainerCode() : -1;
}

void DrawPicture(const CBmp64k* p, LONG x, LONG y) {
    if (p)
        p->DrawOwn(x, y, 0, 0, FALSE);
}

std::string Figure(LONG value) {
    std::string text = std::to_string(value);
    InsertThousandsSeparators(text);
    return text;
}

} // namespace

// --- The common list

CShopItemList::CShopItemList(LONG id, const RECT& rect, CShopScreen* owner)
    : CItemGrid(id, rect), m_owner(owner) {
    SetFlags(VoFocusable, TRUE);
}

CShopItemList::~CShopItemList() = default;

// Cells are stored row by row, so cell k shows the entry FirstVisible() + k; HitIndex and Draw
// both count on that. The coordinates are relative to the shop screen's corner, not to the
// panel's.
void CShopItemList::LayoutCells(LONG left, LONG top) {
    m_cells.clear();
    for (int j = 0; j < m_rows; ++j)
        for (int i = 0; i < m_columns; ++i)
            m_cells.emplace_back(left + CellSize * i, top + CellSize * j, left + CellSize * (i + 1),
                                 top + CellSize * (j + 1));
    Resize();
}

void CShopItemList::FreePictures() {
    for (auto& p : m_pictures)
        p.reset();
    // Cleared together with the pictures, so that no mark outlives the picture it was set for.
    std::fill(m_loaded.begin(), m_loaded.end(), 0u);
}

void CShopItemList::SetFirstVisible(int first) {
    SetScroll(std::max(first, 0));
    Refresh();
}

// Moves the view by a number of entries and stops at both ends. With 20 entries, 8 cells and the
// view at 10, a step of 6 ends at 12, the last start that still fills the grid. When everything
// fits, the last start is 0. The sound is played only if the view moved.
void CShopItemList::Scroll(int by) {
    const int before = FirstVisible();
    const int last = std::max(ItemCount() - VisibleCells(), 0);
    SetScroll(std::clamp(before + by, 0, last));
    if (FirstVisible() != before)
        m_owner->PlaySound(CShopScreen::ScrollSound, true);
}

CGameObject* CShopItemList::DragUnit() const {
    return m_owner->Customer();
}

// Returns the entry under a screen point, or -1 for the money, a cell past the end of the list or
// a point outside the cells. An entry whose count has dropped to 0 is still returned, so callers
// check the count themselves.
int CShopItemList::HitIndex(LONG x, LONG y) const {
    if (!m_list)
        return -1;
    const CRect o = m_owner->ScreenRect();
    for (size_t k = 0; k < m_cells.size(); ++k) {
        if (!Inside(m_cells[k], x - o.left, y - o.top))
            continue;
        const int index = FirstVisible() + int(k);
        const CClientItem* item = ItemAt(index);
        return item && item->type != ItemCodeMoney ? index : -1;
    }
    return -1;
}

CClientItem* CShopItemList::BeginDrag(int index, LONG n) {
    const CClientItem* entry = ItemAt(index);
    if (!entry || entry->type == ItemCodeMoney || entry->count <= 0)
        return nullptr;
    // Noted before the base class takes the item, because the table holds goods of both sides and
    // the carried record must still say whose it is. Double click and the drop checks read it from
    // there.
    const int kind = entry->containerKind;
    CClientItem* carried = CItemGrid::BeginDrag(index, n);
    if (!carried)
        return nullptr;
    // The table keeps whose each item is.
    if (GetKind() == ShopKindTable) {
        carried->containerKind = kind;
        m_owner->PlaySound(CShopScreen::PutOff, true);
    }
    m_owner->SetDropAllowed(true);
    return carried;
}

// Takes over the carried item when the screen keeps the list itself; without a list the item is
// freed here. The base class gets the raw pointer first where the host keeps the list, so
// ownership must not be taken before that branch.
void CShopItemList::ReturnItem(CClientItem* item, int index) {
    if (HostKeepsList()) {
        CItemGrid::ReturnItem(item, index);
        return;
    }
    std::unique_ptr<CClientItem> back(item);
    if (back && m_list)
        InsertItem(std::move(back), index);
    Refresh();
}

// Closes a drop: clears the drop permission left by the drag and tells the parent, by this panel's
// id, that its items changed.
void CShopItemList::EndDrop() {
    m_owner->SetDropAllowed(false);
    Refresh();
    if (CVisualObject* parent = Parent())
        parent->HandleMessage(MsgItemsChanged, WPARAM(Id()), 0);
}

void CShopItemList::Draw() {
    if (!m_owner->IsShown())
        return;
    DrawPanelBack();
    if (!m_list)
        return;
    LoadPictures();
    const CRect o = m_owner->ScreenRect();
    const LONG money = m_owner->Deal().money;
    const int first = FirstVisible();
    const WORD* gold = FontPaletteGold ? FontPaletteGold->Table() : nullptr;
    for (size_t k = 0; k < m_cells.size(); ++k) {
        const int index = first + int(k);
        const CClientItem* entry = ItemAt(index);
        // Entries are shown without gaps, so the first missing one means that the remaining cells
        // lie past the end too.
        if (!entry)
            break;
        // The whole stack is in the customer's hand. Its cell is left bare, but the entry still
        // counts, so the cells after it don't shift.
        if (IsCarriedWhole(index))
            continue;
        const CClientItem& item = *entry;
        const LONG x = o.left + m_cells[k].left, y = o.top + m_cells[k].top;
        const LONG price = item.GetProperty(ItemPropertyPrice);
        const bool isMoney = item.type == ItemCodeMoney;
        const LONG count = ShownCount(index);
        const bool empty = !isMoney && count <= 0;
        // The cell: usable and affordable wares lit, what the customer can't use grey.
        if (isMoney) {
            DrawPicture(m_owner->PlainCell(), x, y + 1);
        } else if (empty) {
            DrawPicture(m_owner->EmptyCell(), x, y + 1);
        } else if (IsShelfKind(item.containerKind)) {
            const bool offer = price <= money && m_owner->Fits(item);
            DrawPicture(offer ? m_owner->OfferCell() : m_owner->EmptyCell(), x, y + 1);
        } else {
            // Goods of the customer are judged by fit alone. The money at hand matters only for
            // what the shop offers.
            DrawPicture(m_owner->Fits(item) ? m_owner->PlainCell() : m_owner->EmptyCell(), x,
                        y + 1);
        }
        // A stack taken down to nothing keeps its place on a shelf, so its cell is drawn without
        // picture, count or price.
        if (empty)
            continue;
        const LONG textY = o.top + m_cells[k].bottom - 15;
        if (isMoney) {
            if (const CA16* coins = m_owner->MoneyPicture())
                coins->DrawOwn(x, y + 1, 0, 0, FALSE);
            if (Font2 && gold)
                Font2->DrawTextShadow(x + 10, textY, Figure(money).c_str(), 0, gold, 1);
            continue;
        }
        if (const CA16* picture = CellPicture(int(k)))
            picture->DrawOwn(x, y + 1, 0, 0, FALSE);
        if (item.flags & MagicFlag)
            DrawSparkle(x, y + 1, int(k));
        if (count > 1 && Font2 && gold)
            Font2->DrawTextShadow(x + 10, textY, Figure(count).c_str(), 0, gold, 1);
        // The price tag: what the shop pays for the customer's items, what it asks for its
        // own; an item without a price has none.
        const int tag = PriceTagOf(price);
        if (tag == 0)
            continue;
        // Whose goods they are decides both the tag's picture and its figure: the customer's show
        // SalePrice for one piece, the shop's the full price.
        const bool own = !IsShelfKind(item.containerKind);
        const CBmp64k* picture = m_owner->PriceTag(own, tag);
        const LONG right = o.left + m_cells[k].right;
        if (picture)
            DrawPicture(picture, right - picture->GetWidth(0), y + 1);
        if (Font2 && gold)
            Font2->DrawText(right - 6, y + 2, Figure(own ? SalePrice(price, 1) : price).c_str(),
                            TextRight, gold);
    }
    DrawArrows();
}

// The returned pointer refers to one static string shared by these lists and holds until the next
// tooltip is built. Over an emptied place or between the items, the panel's idle line is given
// instead; while something is carried there is no text.
const char* CShopItemList::GetText() const {
    static std::string text;
    if (!m_owner->IsShown() || CarriedItem())
        return nullptr;
    const LONG x = MousePointer.X(), y = MousePointer.Y();
    const int index = HitIndex(x, y);
    if (index >= 0 && ItemAt(index)->count > 0) {
        text = ItemAt(index)->FormatTooltip();
        return text.c_str();
    }
    const CRect o = m_owner->ScreenRect();
    const int line = IdleTextLine(x - o.left, y - o.top);
    return line >= 0 ? TextLine(line) : nullptr;
}

// With an item in hand, a move only decides whether it may be dropped here and sets the cursor to
// match. Otherwise it turns a remembered press into a drag, of one piece or, with Shift, of the
// stack up to MaxMoveCount.
LRESULT CShopItemList::OnMouseMove(WPARAM keys, LONG, LONG) {
    m_owner->SetHoverOwner(GetKind());
    if (const CClientItem* item = CarriedItem()) {
        if (Accepts(*item) && m_owner->DropAllowedHere(GetKind(), *item)) {
            m_owner->SetDropAllowed(true);
            m_owner->ShowDragCursor();
        } else {
            m_owner->SetDropAllowed(false);
            m_owner->ShowCantPut();
        }
        return 0;
    }
    if ((keys & MK_LBUTTON) && m_pressed >= 0) {
        const int index = m_pressed;
        // Forgotten before the drag starts, so that further moves with the button held can't start
        // a second one from the same press.
        m_pressed = -1;
        if (const CClientItem* entry = ItemAt(index))
            BeginDrag(index, (keys & MK_SHIFT) ? std::min(entry->count, MaxMoveCount) : 1);
    }
    return 0;
}

LRESULT CShopItemList::OnLButtonDown(WPARAM, LONG x, LONG y) {
    // The arrows come first: a click on one scrolls and must not also mark an item for dragging.
    if (ClickArrows(x, y))
        return 1;
    m_pressed = CarriedItem() ? -1 : HitIndex(x, y);
    return 1;
}

// Ends a drag on this panel. A refused item goes back to where it came from with the refusal
// sound; an accepted one is handed to Drop, with -1 as its position when it was let go over no
// item. The balance is worked out only after the drop, when the lists have changed.
LRESULT CShopItemList::OnLButtonUp(WPARAM, LONG x, LONG y) {
    m_pressed = -1;
    const CClientItem* item = CarriedItem();
    if (!item)
        return 1;
    if (GameCursors[CursorDefault])
        GameCursors[CursorDefault]->Select();
    if (!Accepts(*item) || !m_owner->DropAllowedHere(GetKind(), *item)) {
        m_owner->ReturnDragged();
        m_owner->PlaySound(CShopScreen::Refusal);
        return 1;
    }
    Drop(HitIndex(x, y));
    m_owner->RecalcBalance();
    return 1;
}

// Moves one piece without a drag by the mouse: it is picked up with BeginDrag and put down at once
// with the target panel's Drop, so the lists and the reports change just as in a real drag. From
// the table it goes to its owner's side; from elsewhere it goes onto the table if it has a price
// and there is room, else it is returned.
LRESULT CShopItemList::OnLButtonDblClk(WPARAM, LONG x, LONG y) {
    const int index = HitIndex(x, y);
    if (index < 0 || CarriedItem())
        return 1;
    CClientItem* item = BeginDrag(index, 1);
    if (!item)
        return 1;
    CShopTablePanel* table = m_owner->Table();
    if (GetKind() == ShopKindTable) {
        // From the table back where it belongs.
        if (item->containerKind == ItemContainerBackpack)
            m_owner->Backpack()->Drop(-1);
        else
            m_owner->Stock()->Drop(-1);
    } else if (item->GetProperty(ItemPropertyPrice) > 0 && !table->IsFull(*item)) {
        // Onto the table.
        table->Drop(-1);
    } else {
        m_owner->ReturnDragged();
        m_owner->PlaySound(CShopScreen::Refusal);
    }
    m_owner->RecalcBalance();
    return 1;
}

// --- The stock

CShopInventoryPanel::CShopInventoryPanel(LONG id, const RECT& rect, CShopScreen* owner)
    : CShopItemList(id, rect, owner) {
    m_columns = (rect.right - rect.left) / CellSize;
    m_rows = (rect.bottom - rect.top) / CellSize;
    LayoutCells(rect.left + 1, rect.top + 31);
    SetItemList(&m_shelves[0]);
}

// Points the grid's scroll position at the shelf's own entry in m_firsts and resets it, so a shelf
// opens at its top each time. Numbers out of range are ignored. m_shelf also decides which goods
// Accepts takes.
void CShopInventoryPanel::ShowShelf(int shelf) {
    if (shelf < 0 || shelf >= ShopShelves)
        return;
    m_shelf = shelf;
    SetFirstVisiblePointer(&m_firsts[size_t(shelf)]);
    m_firsts[size_t(shelf)] = 0;
    SetItemList(&m_shelves[size_t(shelf)]);
}

// Stamps each item with its shelf, sorts plain pointers and then moves the owners over in that
// order. An owner already moved is null and can't match again. Sorting changes the order on the
// screen only, since shopSourceSlot travels with the item. hostSlots becomes the number InsertItem
// gives to the next new place.
void CShopInventoryPanel::SetShelf(int shelf, CClientItems list, int hostSlots) {
    if (shelf < 0 || shelf >= ShopShelves)
        return;
    std::vector<CClientItem*> order;
    for (auto& item : list) {
        item->containerKind = ShopKindFirstShelf + shelf;
        item->shelf = shelf;
        order.push_back(item.get());
    }
    SortShelf(order);
    CClientItems sorted;
    for (CClientItem* item : order)
        for (auto& owned : list)
            if (owned.get() == item) {
                sorted.push_back(std::move(owned));
                break;
            }
    m_shelves[size_t(shelf)] = std::move(sorted);
    m_hostSlots[size_t(shelf)] = hostSlots;
    Refresh();
}

void CShopInventoryPanel::FreeStock() {
    for (auto& shelf : m_shelves)
        shelf.clear();
    m_hostSlots = {};
    m_firsts = {};
    Refresh();
}

// Takes back only the shop's own priced goods, and only while their shelf is shown. A double click
// on the table calls Drop directly, and InsertItem then files the item on its own shelf even if
// another is shown.
bool CShopInventoryPanel::Accepts(const CClientItem& item) const {
    return IsShelfKind(item.containerKind) && ShopShelfOf(item) == m_shelf &&
           item.GetProperty(ItemPropertyPrice) > 0;
}

// Splits n pieces off the entry that is this very record, not merely an equal one. From a stack of
// 5, n = 2 gives a copy of 2 and leaves 3; n = 9 gives 5 and leaves an entry of 0. The copy notes
// its place in shopSlot, by which InsertItem finds the way back.
std::unique_ptr<CClientItem> CShopInventoryPanel::TakeItem(const CClientItem& record, LONG n) {
    // The place itself: the cells of a shelf never move while items are taken and put back.
    int index = -1;
    for (size_t i = 0; i < m_list->size(); ++i)
        if ((*m_list)[i].get() == &record)
            index = int(i);
    if (index < 0 || n < 1)
        return nullptr;
    CClientItem& entry = *(*m_list)[size_t(index)];
    if (entry.count <= 0)
        return nullptr;
    n = std::min<LONG>(n, entry.count);
    auto copy = std::make_unique<CClientItem>(entry);
    copy->count = n;
    copy->shopSlot = index;
    copy->containerKind = GetKind();
    entry.count -= n; // an empty place stays where the stack was
    return copy;
}

// Files an item on the shelf it belongs to, whatever position was asked for, and returns its index
// there. The remembered place is used only if type and host slot still agree, as the shelf may
// have been filled anew in the meantime.
int CShopInventoryPanel::InsertItem(std::unique_ptr<CClientItem> item, int) {
    const int shelf = ShopShelfOf(*item);
    item->containerKind = ShopKindFirstShelf + shelf;
    item->shelf = shelf;
    CClientItems& list = m_shelves[size_t(shelf)];
    // Back into the place it was taken from.
    if (item->shopSlot >= 0 && item->shopSlot < int(list.size()) &&
        list[size_t(item->shopSlot)]->type == item->type &&
        list[size_t(item->shopSlot)]->shopSourceSlot == item->shopSourceSlot) {
        list[size_t(item->shopSlot)]->count += item->count;
        return item->shopSlot;
    }
    // As the host files it: onto a stack of the same item, a magic item only onto an empty
    // place of its kind, else a new place at the end of the host's page.
    const bool magic = (item->flags & ShopItemMagic) != 0;
    // Plain items join any stack of their type. A magic item needs a place with count 0, so two
    // magic items don't merge into one stack here.
    for (size_t i = 0; i < list.size(); ++i) {
        CClientItem& slot = *list[i];
        if (slot.type == item->type && (!magic || slot.count == 0) &&
            (slot.flags & ShopItemMagic) == (item->flags & ShopItemMagic)) {
            slot.count += item->count;
            return int(i);
        }
    }
    // The new place takes the next free number of the host's page: with 12 places known it becomes
    // 12 and the counter goes to 13. Without the count, later reports would name the wrong place.
    item->shopSourceSlot = m_hostSlots[size_t(shelf)]++;
    item->shopSlot = -1;
    list.push_back(std::move(item));
    return int(list.size()) - 1;
}

int CShopInventoryPanel::Drop(int position) {
    CMainWindow* w = GetMainWindow();
    CClientItem* carried = CarriedItem();
    if (!carried || !w)
        return -1;
    // Read before the insertion, which may merge the item into a stack and free it.
    const LONG count = carried->count;
    const int sourceKind = DragSourceKind();
    const int sourceIndex = w->DragIndex;
    std::unique_ptr<CClientItem> item(carried);
    // Ownership has passed to the local pointer, so the window's pointer is cleared before the
    // item can be freed and before EndDragItem runs.
    w->DragItem = nullptr;
    const int shelf = ShopShelfOf(*item);
    const int kind = ShopKindFirstShelf + shelf;
    const int at = InsertItem(std::move(item), position);
    // The report needs the host's number of the place, which differs from the index on the screen
    // once the shelf is sorted.
    const int hostSlot = m_shelves[size_t(shelf)][size_t(at)]->shopSourceSlot;
    // A move within the shop's own shelves stays on the screen.
    if (sourceKind != kind)
        ReportMove(sourceKind, sourceIndex, kind, hostSlot, count);
    if (GameCursors[CursorDefault])
        GameCursors[CursorDefault]->Select();
    w->EndDragItem();
    EndDrop();
    return at;
}

LRESULT CShopInventoryPanel::OnMouseRepeat(WPARAM keys, LONG x, LONG y) {
    if (keys & MK_LBUTTON)
        ClickArrows(x, y);
    return 1;
}

LRESULT CShopInventoryPanel::OnKeyDown(WPARAM key) {
    if (key == VK_PRIOR) {
        Scroll(-6);
        return 1;
    }
    if (key == VK_NEXT) {
        Scroll(6);
        return 1;
    }
    return 0;
}

// True means that the click was on an arrow, even if the view was already at its end and didn't
// move. The arrows are relative to the panel, unlike the cells.
bool CShopInventoryPanel::ClickArrows(LONG x, LONG y) {
    const CRect s = ScreenRect();
    if (Inside(UpArrow, x - s.left, y - s.top)) {
        Scroll(-2);
        return true;
    }
    if (Inside(DownArrow, x - s.left, y - s.top)) {
        Scroll(2);
        return true;
    }
    return false;
}

void CShopInventoryPanel::DrawPanelBack() {
    const CRect s = ScreenRect();
    DrawPicture(m_owner->StockBackground(), s.left, s.top);
}

// An arrow appears only when there is something to scroll to: with 20 entries, 8 cells and the
// view at 12, the lower one is gone. The pointer over an arrow selects its other picture.
void CShopInventoryPanel::DrawArrows() {
    const CRect s = ScreenRect();
    const LONG px = MousePointer.X() - s.left, py = MousePointer.Y() - s.top;
    if (FirstVisible() > 0)
        DrawPicture(m_owner->StockArrow(true, Inside(UpArrow, px, py)), s.left + UpArrow.left,
                    s.top + UpArrow.top);
    if (FirstVisible() + VisibleCells() < ItemCount())
        DrawPicture(m_owner->StockArrow(false, Inside(DownArrow, px, py)), s.left + DownArrow.left,
                    s.top + DownArrow.top);
}

int CShopInventoryPanel::IdleTextLine(LONG x, LONG y) const {
    const CRect r = Rect();
    if (Inside(UpArrow, x - r.left, y - r.top))
        return 56;
    if (Inside(DownArrow, x - r.left, y - r.top))
        return 57;
    return 60;
}

// --- The table

CShopTablePanel::CShopTablePanel(LONG id, const RECT& rect, CShopScreen* owner)
    : CShopItemList(id, rect, owner) {
    m_columns = (rect.right - rect.left) / CellSize - 1;
    m_rows = (rect.bottom - rect.top) / CellSize;
    LayoutCells(rect.left + 32, rect.top);
    SetItemList(&m_table);
}

// The host's flag for owned goods is turned into a container kind, by which the lists tell the two
// sides apart from here on.
void CShopTablePanel::SetTable(CClientItems list) {
    for (auto& item : list)
        item->containerKind = (item->flags & ShopItemOwned)
                                  ? int(ItemContainerBackpack)
                                  : ShopKindFirstShelf + ShopShelfOf(*item);
    m_table = std::move(list);
    Refresh();
}

// Says whether there is no room for this item in particular. The probe gets the kind the item
// would have on the table, so a worn item is compared as one from the backpack. An item that
// matches a stack fits even when all places are taken.
bool CShopTablePanel::IsFull(const CClientItem& item) const {
    CClientItem probe(item);
    probe.containerKind = IsShelfKind(item.containerKind) ? ShopKindFirstShelf + ShopShelfOf(item)
                                                          : int(ItemContainerBackpack);
    for (const auto& entry : m_table)
        if (CItemGrid::Matches(*entry, probe))
            return false;
    return int(m_table.size()) >= Places;
}

bool CShopTablePanel::Accepts(const CClientItem& item) const {
    return !IsFull(item) && item.GetProperty(ItemPropertyPrice) > 0;
}

int CShopTablePanel::InsertItem(std::unique_ptr<CClientItem> item, int position) {
    // The host files the shop's items by their shelf and keeps the customer's apart.
    item->containerKind = IsShelfKind(item->containerKind) ? ShopKindFirstShelf + ShopShelfOf(*item)
                                                           : int(ItemContainerBackpack);
    return CShopItemList::InsertItem(std::move(item), position);
}

int CShopTablePanel::Drop(int position) {
    CMainWindow* w = GetMainWindow();
    CClientItem* carried = CarriedItem();
    if (!carried || !w)
        return -1;
    const LONG count = carried->count;
    // Kept apart from the item's own kind: a worn item is filed as a backpack item below, but the
    // report still has to name the place it was worn in as its source.
    const int sourceKind = DragSourceKind();
    // The host names a shop item by its place in its page.
    const int sourceIndex = IsShelfKind(sourceKind) ? carried->shopSourceSlot : w->DragIndex;
    std::unique_ptr<CClientItem> item(carried);
    if (sourceKind == ItemContainerWorn)
        item->containerKind = ItemContainerBackpack;
    w->DragItem = nullptr;
    // About three shop items in ten get a word from the shopkeeper.
    if (IsShelfKind(item->containerKind) && (std::rand() & 0x7FFF) * 100 / 32767 % 100 < 30)
        SpeakOf(*item);
    // The item is given away here, so its count, its source and the shopkeeper's word had to be
    // dealt with first.
    const int at = InsertItem(std::move(item), position);
    ReportMove(sourceKind, sourceIndex, ShopKindTable, at, count);
    m_owner->PlaySound(CShopScreen::PutOn, true);
    if (GameCursors[CursorDefault])
        GameCursors[CursorDefault]->Select();
    w->EndDragItem();
    EndDrop();
    return at;
}

bool CShopTablePanel::SpeechPlaying() const {
    return m_speech && m_speech->IsPlaying();
}

void CShopTablePanel::StopSpeech() {
    StopUiSound(m_speech);
    m_speech.reset();
}

// Doesn't cut off a remark that is still heard. False means that nothing was started, because one
// is playing or the file gave no sound.
bool CShopTablePanel::SpeakOf(const CClientItem& item) {
    if (SpeechPlaying())
        return false;
    StopSpeech();
    // The random number is scaled to 0 to 3 and the remainder folds the 3 back, giving variants 1
    // to 3: 10922 gives 1, 10923 gives 2, and the largest, 32767, gives 1 again.
    m_speechFile = ShopItemSpeech(item, (std::rand() & 0x7FFF) * 3 / 32767 % 3 + 1);
    CSound* speech = LoadUiSound(m_speech, m_speechFile);
    if (!speech)
        return false;
    speech->Play(SoundSettings.SoundSpeechPos, 0, 0, 128, 0);
    return true;
}

// Picks the file by the first thing that applies: a bonus, then a spell the item teaches, then its
// type. The variant counts only for the last. Type 0x0305 with variant 2 gives
// speech\shop\s03i05p2.wav, from the low four bits of the high byte and the low five bits of the
// type.
std::string ShopItemSpeech(const CClientItem& item, int variant) {
    char name[64];
    if (const int bonus = item.GetFirstBonusCode())
        std::snprintf(name, sizeof name, "speech\\shop\\effects\\%.2d.wav", bonus);
    else if (const LONG spell = item.GetProperty(ItemPropertyTeachSpell))
        std::snprintf(name, sizeof name, "speech\\shop\\books\\%.2d.wav", int(spell & 0xFF));
    else
        std::snprintf(name, sizeof name, "speech\\shop\\s%.2di%.2dp%d.wav", (item.type >> 8) & 15,
                      item.type & 31, variant);
    return name;
}

void CShopTablePanel::DrawPanelBack() {
    const CRect s = ScreenRect();
    DrawPicture(m_owner->TableBackground(), s.left, s.top);
}

// --- The customer's backpack

CShopShelfPanel::CShopShelfPanel(LONG id, const RECT& rect, CShopScreen* owner)
    : CShopItemList(id, rect, owner) {
    // One column fewer than the width would hold, with the cells starting 32 pixels in, which
    // keeps the left strip free for the arrow that ClickArrows looks for there.
    m_columns = (rect.right - rect.left) / CellSize - 1;
    m_rows = (rect.bottom - rect.top) / CellSize;
    LayoutCells(rect.left + 32, rect.top + 5);
}

void CShopShelfPanel::ShowUnit(CUnit* unit) {
    SetOwner(unit);
}

// Only the customer's own goods, worn or from the backpack. Shop goods lying on the table keep
// their shelf kind and are refused here.
bool CShopShelfPanel::Accepts(const CClientItem& item) const {
    return item.containerKind == ItemContainerWorn || item.containerKind == ItemContainerBackpack;
}

LRESULT CShopShelfPanel::OnMouseRepeat(WPARAM keys, LONG x, LONG y) {
    if (keys & MK_LBUTTON)
        ClickArrows(x, y);
    return 1;
}

// The strips at both sides act as arrows over their full height, so y is ignored: left of 32 goes
// back one item, from 432 on goes forward one.
bool CShopShelfPanel::ClickArrows(LONG x, LONG) {
    const CRect s = ScreenRect();
    if (x - s.left < 32) {
        Scroll(-1);
        return true;
    }
    if (x - s.left >= 432) {
        Scroll(1);
        return true;
    }
    return false;
}

void CShopShelfPanel::DrawPanelBack() {
    const CRect s = ScreenRect();
    DrawPicture(m_owner->BackpackBackground(), s.left, s.top);
}

void CShopShelfPanel::DrawArrows() {
    const CRect s = ScreenRect();
    const LONG px = MousePointer.X() - s.left;
    // The pointer's position is that of the whole display, so the height must be checked here too,
    // or an arrow would light up with the pointer above or below the panel.
    const bool inY = MousePointer.Y() >= s.top && MousePointer.Y() < s.bottom;
    if (FirstVisible() > 0)
        DrawPicture(m_owner->BackpackArrow(true, inY && px >= 0 && px < 32), s.left, s.top + 2);
    if (FirstVisible() + VisibleCells() < ItemCount())
        DrawPicture(m_owner->BackpackArrow(false, inY && px >= 432 && px < 464), s.left + 432,
                    s.top + 2);
}

// Uses the same limits, 32 and 432, as ClickArrows, so the text over a strip matches what a click
// there does; change them together.
int CShopShelfPanel::IdleTextLine(LONG x, LONG) const {
    const LONG rx = x - Rect().left;
    if (rx < 32)
        return 54;
    if (rx >= 432)
        return 55;
    return 58;
}
