#include "campaign/shop/shopitems.h"

#include <algorithm>
#include <string>

#include "battle/battleview.h"
#include "battle/unit.h"
#include "campaign/shop/shopscreen.h"
#include "foundation/cursor.h"
#include "foundation/display.h"
#include "foundation/filesystem.h"
#include "foundation/font.h"
#include "foundation/gamebitmap.h"
#include "foundation/gameglobals.h"
#include "foundation/pointer.h"
#include "foundation/texttable.h"
#include "frontend/screenfiles.h"
#include "platform/winmsg.h"
#include "shell/mainwindow.h"

namespace {

// The move message carries its count in one byte.
constexpr LONG kMaxMoveCount = 255;
constexpr const char* kMoneyPicture = "graphics\\interface\\money\\money.16a";
constexpr const char* kMissingPictureCursor = "graphics\\cursors\\backpack\\sprites.16a";

bool Inside(const RECT& r, LONG x, LONG y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

CClientItem* Carried() {
    CMainWindow* w = GetMainWindow();
    return w ? static_cast<CClientItem*>(w->DragItem) : nullptr;
}

int DragSourceKind() {
    CMainWindow* w = GetMainWindow();
    const auto* source = w ? static_cast<CItemContainer*>(w->DragSource) : nullptr;
    return source ? source->ContainerCode() : -1;
}

std::unique_ptr<CA16> ReadItemPicture(const std::string& name) {
    auto set = std::make_unique<CA16>();
    CResFile file;
    if (!file.Open(name.c_str(), CFile::modeRead))
        return nullptr;
    std::string error;
    if (!set->Read(file, &error))
        return nullptr;
    set->BuildPalette(16, CGamePalette::Opacity, FALSE);
    return set;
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

bool Matches(const CClientItem& a, const CClientItem& b) {
    return &a == &b || (a.type == b.type && a.containerKind == b.containerKind &&
                        !(a.flags & ShopItemMagic) && !(b.flags & ShopItemMagic));
}

} // namespace

// --- The common list

CShopItemList::CShopItemList(LONG id, const RECT& rect, CShopScreen* owner)
    : CVisualObject(id, rect), m_owner(owner) {
    SetFlags(VoFocusable, TRUE);
}

CShopItemList::~CShopItemList() = default;

void CShopItemList::LayoutCells(LONG left, LONG top) {
    m_cells.clear();
    for (int j = 0; j < m_rows; ++j)
        for (int i = 0; i < m_columns; ++i)
            m_cells.emplace_back(left + CellSize * i, top + CellSize * j,
                                 left + CellSize * (i + 1), top + CellSize * (j + 1));
    m_pictures.resize(m_cells.size());
    m_pictureCodes.assign(m_cells.size(), 0);
}

void CShopItemList::FreePictures() {
    for (auto& p : m_pictures)
        p.reset();
    std::fill(m_pictureCodes.begin(), m_pictureCodes.end(), 0);
}

void CShopItemList::SetFirstVisible(int first) {
    m_first = first;
    ClampFirstVisible();
}

void CShopItemList::ClampFirstVisible() {
    const int count = m_items ? int(m_items->size()) : 0;
    if (m_first > count - VisibleCells())
        m_first = count - VisibleCells();
    m_first = std::max(m_first, 0);
}

void CShopItemList::Scroll(int by) {
    const int before = m_first;
    const int count = m_items ? int(m_items->size()) : 0;
    m_first = std::clamp(m_first + by, 0, std::max(count - VisibleCells(), 0));
    if (m_first != before)
        m_owner->PlaySound(CShopScreen::ShelfChange, false);
}

int CShopItemList::HitTestPoint(LONG x, LONG y) const {
    if (!m_items)
        return -1;
    const CRect o = m_owner->ScreenRect();
    for (size_t k = 0; k < m_cells.size(); ++k) {
        if (!Inside(m_cells[k], x - o.left, y - o.top))
            continue;
        const int index = m_first + int(k);
        if (index < 0 || index >= int(m_items->size()))
            return -1;
        return (*m_items)[size_t(index)]->type == ItemCodeMoney ? -1 : index;
    }
    return -1;
}

int CShopItemList::InsertItem(std::unique_ptr<CClientItem> item, int position) {
    CClientItems& list = *m_items;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->type != ItemCodeMoney && Matches(*list[i], *item)) {
            list[i]->count += item->count;
            return int(i);
        }
    }
    if (position >= 0 && position < int(list.size())) {
        list.insert(list.begin() + position, std::move(item));
        return position;
    }
    if (!list.empty() && list.back()->type == ItemCodeMoney) {
        list.insert(list.end() - 1, std::move(item));
        return int(list.size()) - 2;
    }
    list.push_back(std::move(item));
    return int(list.size()) - 1;
}

std::unique_ptr<CClientItem> CShopItemList::TakeItem(int index, int n) {
    CClientItems& list = *m_items;
    CClientItem& entry = *list[size_t(index)];
    if (entry.count - n > 0) {
        auto copy = std::make_unique<CClientItem>(entry);
        copy->count = n;
        entry.count -= n;
        return copy;
    }
    std::unique_ptr<CClientItem> taken = std::move(list[size_t(index)]);
    list.erase(list.begin() + index);
    return taken;
}

CClientItem* CShopItemList::BeginDrag(int index, int n) {
    CMainWindow* w = GetMainWindow();
    if (!w || w->DragItem || !m_items || index < 0 || index >= int(m_items->size()))
        return nullptr;
    const CClientItem& entry = *(*m_items)[size_t(index)];
    if (entry.type == ItemCodeMoney || entry.count <= 0)
        return nullptr;
    n = int(std::clamp<LONG>(n, 1, std::min(entry.count, kMaxMoveCount)));
    std::unique_ptr<CClientItem> item = TakeItem(index, n);
    if (!item)
        return nullptr;
    const std::string cursor =
        item->IsPictureMissing() ? std::string(kMissingPictureCursor) : item->PicturePath();
    CClientItem* carried = item.get();
    w->BeginDragItem(item.release(), static_cast<CItemContainer*>(this), cursor.c_str(), index);
    if (w->DragCursor)
        w->DragCursor->Select();
    m_owner->SetDropAllowed(true);
    ClampFirstVisible();
    return carried;
}

void CShopItemList::ReturnItem(CClientItem* item, int index) {
    std::unique_ptr<CClientItem> back(item);
    if (m_items)
        InsertItem(std::move(back), index);
    ClampFirstVisible();
}

void CShopItemList::SendMove(int fromKind, int fromIndex, int toKind, int toIndex,
                             int count) const {
    if (CBattleView* view = m_owner->View())
        view->SendBlock34(fromKind, fromIndex, toKind, toIndex, count);
}

void CShopItemList::EndDrop() {
    if (GameCursors[CursorDefault])
        GameCursors[CursorDefault]->Select();
    if (CMainWindow* w = GetMainWindow())
        w->EndDragItem();
    m_owner->SetDropAllowed(false);
    ClampFirstVisible();
    if (CVisualObject* parent = Parent())
        parent->HandleMessage(1133, WPARAM(Id()), 0);
}

const CA16* CShopItemList::PictureFor(size_t cell, const CClientItem& item) {
    if (m_pictureCodes[cell] != item.type || !m_pictures[cell]) {
        m_pictures[cell] = ReadItemPicture(item.type == ItemCodeMoney ? std::string(kMoneyPicture)
                                                                       : item.PicturePath());
        m_pictureCodes[cell] = item.type;
    }
    return m_pictures[cell].get();
}

void CShopItemList::Draw() {
    if (!m_owner->IsShown() || !m_items)
        return;
    DrawPanelBack();
    const CRect o = m_owner->ScreenRect();
    const CClientItem* carried = Carried();
    const LONG money = m_owner->Deal().money;
    for (size_t k = 0; k < m_cells.size(); ++k) {
        const size_t index = size_t(m_first) + k;
        if (index >= m_items->size())
            break;
        const CClientItem& item = *(*m_items)[index];
        if (&item == carried)
            continue;
        const LONG x = o.left + m_cells[k].left, y = o.top + m_cells[k].top;
        const LONG price = item.GetProperty(ItemPropertyPrice);
        const bool money_ = item.type == ItemCodeMoney;
        const bool empty = !money_ && item.count <= 0;
        // The cell: usable and affordable wares lit, what the customer can't use grey.
        if (money_) {
            DrawPicture(m_owner->PlainCell(), x, y + 1);
        } else if (empty) {
            DrawPicture(m_owner->EmptyCell(), x, y + 1);
        } else if (IsShelfKind(item.containerKind)) {
            const bool offer = price <= money && m_owner->Fits(item);
            DrawPicture(offer ? m_owner->OfferCell() : m_owner->EmptyCell(), x, y + 1);
        } else {
            DrawPicture(m_owner->Fits(item) ? m_owner->PlainCell() : m_owner->EmptyCell(), x,
                        y + 1);
        }
        if (empty)
            continue;
        if (const CA16* picture = PictureFor(k, item))
            picture->DrawOwn(x, y + 1, 0, 0, FALSE);
        const WORD* gold = FontPaletteGold ? FontPaletteGold->Table() : nullptr;
        if (money_) {
            if (Font2 && gold)
                Font2->DrawTextShadow(x + 10, m_cells[k].bottom + o.top - 15,
                                      Figure(money).c_str(), 0, gold, 1);
            continue;
        }
        if (item.count > 1 && Font2 && gold)
            Font2->DrawTextShadow(x + 10, m_cells[k].bottom + o.top - 15,
                                  Figure(item.count).c_str(), 0, gold, 1);
        // The price tag: what the shop pays for the customer's items, what it asks for its
        // own; an item without a price has none.
        const int tag = PriceTagOf(price);
        if (tag == 0)
            continue;
        const bool own = item.containerKind == ItemContainerBackpack;
        const CBmp64k* picture = m_owner->PriceTag(own, tag);
        const LONG right = o.left + m_cells[k].right;
        if (picture)
            DrawPicture(picture, right - picture->GetWidth(0), y + 1);
        if (Font2 && gold)
            Font2->DrawText(right - 6, y + 1, Figure(own ? SalePrice(price, 1) : price).c_str(),
                            TextRight, gold);
    }
    DrawArrows();
}

const char* CShopItemList::GetText() const {
    static std::string text;
    if (!m_owner->IsShown() || Carried())
        return nullptr;
    const LONG x = MousePointer.X(), y = MousePointer.Y();
    const int index = HitTestPoint(x, y);
    if (index >= 0) {
        const CClientItem& item = *(*m_items)[size_t(index)];
        if (item.count > 0) {
            text = item.FormatTooltip();
            return text.c_str();
        }
    }
    const CRect o = m_owner->ScreenRect();
    const int line = IdleTextLine(x - o.left, y - o.top);
    return line >= 0 ? TextLine(line) : nullptr;
}

LRESULT CShopItemList::OnMouseMove(WPARAM keys, LONG, LONG) {
    m_owner->SetHoverOwner(Kind());
    if (const CClientItem* item = Carried()) {
        if (Accepts(*item) && m_owner->DropAllowedHere(Kind(), *item)) {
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
        m_pressed = -1;
        const CClientItem& entry = *(*m_items)[size_t(std::min<size_t>(size_t(index),
                                                                         m_items->size() - 1))];
        const LONG n = (keys & MK_SHIFT) ? entry.count : 1;
        if (index < int(m_items->size()))
            BeginDrag(index, int(std::min(n, kMaxMoveCount)));
    }
    return 0;
}

LRESULT CShopItemList::OnLButtonDown(WPARAM, LONG x, LONG y) {
    if (ClickArrows(x, y))
        return 1;
    m_pressed = Carried() ? -1 : HitTestPoint(x, y);
    return 1;
}

LRESULT CShopItemList::OnLButtonUp(WPARAM, LONG x, LONG y) {
    m_pressed = -1;
    CClientItem* item = Carried();
    if (!item)
        return 1;
    if (GameCursors[CursorDefault])
        GameCursors[CursorDefault]->Select();
    if (!Accepts(*item) || !m_owner->DropAllowedHere(Kind(), *item)) {
        m_owner->ReturnDragged();
        m_owner->PlaySound(CShopScreen::Refusal);
        return 1;
    }
    Drop(HitTestPoint(x, y));
    m_owner->RecalcBalance();
    return 1;
}

LRESULT CShopItemList::OnLButtonDblClk(WPARAM, LONG x, LONG y) {
    const int index = HitTestPoint(x, y);
    if (index < 0 || Carried())
        return 1;
    CClientItem* item = BeginDrag(index, 1);
    if (!item)
        return 1;
    CShopTablePanel* table = m_owner->Table();
    if (Kind() == ShopKindTable) {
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
    m_items = &m_shelves[0];
}

void CShopInventoryPanel::ShowShelf(int shelf) {
    if (shelf < 0 || shelf >= ShopShelves)
        return;
    m_shelf = shelf;
    m_items = &m_shelves[size_t(shelf)];
    m_first = 0;
    ClampFirstVisible();
}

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
    for (CClientItem* item : order) {
        for (auto& owned : list)
            if (owned.get() == item) {
                sorted.push_back(std::move(owned));
                break;
            }
    }
    m_shelves[size_t(shelf)] = std::move(sorted);
    m_hostSlots[size_t(shelf)] = hostSlots;
    ClampFirstVisible();
}

void CShopInventoryPanel::FreeStock() {
    for (auto& shelf : m_shelves)
        shelf.clear();
    m_hostSlots = {};
    m_first = 0;
}

bool CShopInventoryPanel::Accepts(const CClientItem& item) const {
    return IsShelfKind(item.containerKind) && ShopShelfOf(item) == m_shelf &&
           item.GetProperty(ItemPropertyPrice) > 0;
}

std::unique_ptr<CClientItem> CShopInventoryPanel::TakeItem(int index, int n) {
    CClientItem& entry = *(*m_items)[size_t(index)];
    if (entry.count <= 0)
        return nullptr;
    n = int(std::min<LONG>(n, entry.count));
    auto copy = std::make_unique<CClientItem>(entry);
    copy->count = n;
    copy->shopSlot = index;
    copy->containerKind = Kind();
    entry.count -= n; // an empty place stays where the stack was
    return copy;
}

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
    // As the host files it: onto a stack of the same item, a plain item even onto an empty
    // place of its kind, else a new place at the end of the host's list.
    const bool magic = (item->flags & ShopItemMagic) != 0;
    for (size_t i = 0; i < list.size(); ++i) {
        CClientItem& slot = *list[i];
        if (slot.type == item->type && (!magic || slot.count == 0) &&
            (slot.flags & ShopItemMagic) == (item->flags & ShopItemMagic)) {
            slot.count += item->count;
            return int(i);
        }
    }
    item->shopSourceSlot = m_hostSlots[size_t(shelf)]++;
    item->shopSlot = -1;
    list.push_back(std::move(item));
    return int(list.size()) - 1;
}

int CShopInventoryPanel::Drop(int position) {
    CClientItem* carried = Carried();
    CMainWindow* w = GetMainWindow();
    if (!carried || !w)
        return -1;
    const int count = int(carried->count);
    const int sourceKind = DragSourceKind();
    const int sourceIndex = w->DragIndex;
    std::unique_ptr<CClientItem> item(carried);
    w->DragItem = nullptr;
    const int shelf = ShopShelfOf(*item);
    const int kind = ShopKindFirstShelf + shelf;
    const int at = InsertItem(std::move(item), position);
    const int hostSlot = (*&m_shelves[size_t(shelf)])[size_t(at)]->shopSourceSlot;
    if (sourceKind != kind)
        SendMove(sourceKind, sourceIndex, kind, hostSlot, count);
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

void CShopInventoryPanel::DrawArrows() {
    const CRect s = ScreenRect();
    const LONG px = MousePointer.X() - s.left, py = MousePointer.Y() - s.top;
    if (m_first > 0)
        DrawPicture(m_owner->StockArrow(true, Inside(UpArrow, px, py)), s.left + UpArrow.left,
                    s.top + UpArrow.top);
    if (m_first + VisibleCells() < int(m_items->size()))
        DrawPicture(m_owner->StockArrow(false, Inside(DownArrow, px, py)),
                    s.left + DownArrow.left, s.top + DownArrow.top);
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
    m_items = &m_table;
}

void CShopTablePanel::SetTable(CClientItems list) {
    for (auto& item : list)
        item->containerKind = (item->flags & ShopItemOwned)
                                  ? int(ItemContainerBackpack)
                                  : ShopKindFirstShelf + ShopShelfOf(*item);
    m_table = std::move(list);
    ClampFirstVisible();
}

bool CShopTablePanel::IsFull(const CClientItem& item) const {
    CClientItem probe(item);
    if (IsShelfKind(probe.containerKind))
        probe.containerKind = ShopKindFirstShelf + ShopShelfOf(probe);
    else
        probe.containerKind = ItemContainerBackpack;
    for (const auto& entry : m_table)
        if (Matches(*entry, probe))
            return false;
    return int(m_table.size()) >= Places;
}

bool CShopTablePanel::Accepts(const CClientItem& item) const {
    return !IsFull(item) && item.GetProperty(ItemPropertyPrice) > 0;
}

int CShopTablePanel::InsertItem(std::unique_ptr<CClientItem> item, int position) {
    // The host files the shop's items by their shelf and keeps the customer's apart.
    if (IsShelfKind(item->containerKind))
        item->containerKind = ShopKindFirstShelf + ShopShelfOf(*item);
    else
        item->containerKind = ItemContainerBackpack;
    return CShopItemList::InsertItem(std::move(item), position);
}

int CShopTablePanel::Drop(int position) {
    CClientItem* carried = Carried();
    CMainWindow* w = GetMainWindow();
    if (!carried || !w)
        return -1;
    const int count = int(carried->count);
    const int sourceKind = DragSourceKind();
    const int sourceIndex = IsShelfKind(sourceKind) ? carried->shopSourceSlot : w->DragIndex;
    std::unique_ptr<CClientItem> item(carried);
    w->DragItem = nullptr;
    const int at = InsertItem(std::move(item), position);
    SendMove(sourceKind, sourceIndex, ShopKindTable, at, count);
    m_owner->PlaySound(CShopScreen::BuySound, true);
    EndDrop();
    return at;
}

void CShopTablePanel::DrawPanelBack() {
    const CRect s = ScreenRect();
    DrawPicture(m_owner->TableBackground(), s.left, s.top);
}

// --- The customer's backpack

CShopShelfPanel::CShopShelfPanel(LONG id, const RECT& rect, CShopScreen* owner)
    : CShopItemList(id, rect, owner) {
    m_columns = (rect.right - rect.left) / CellSize - 1;
    m_rows = (rect.bottom - rect.top) / CellSize;
    LayoutCells(rect.left + 32, rect.top + 5);
}

void CShopShelfPanel::ShowUnit(CUnit* unit) {
    CClientItems* before = m_items;
    m_items = unit ? &unit->items : nullptr;
    if (before != m_items)
        m_first = 0;
    ClampFirstVisible();
}

bool CShopShelfPanel::Accepts(const CClientItem& item) const {
    return item.containerKind == ItemContainerWorn || item.containerKind == ItemContainerBackpack;
}

int CShopShelfPanel::InsertItem(std::unique_ptr<CClientItem> item, int position) {
    item->containerKind = ItemContainerBackpack;
    return CShopItemList::InsertItem(std::move(item), position);
}

int CShopShelfPanel::Drop(int position) {
    CClientItem* carried = Carried();
    CMainWindow* w = GetMainWindow();
    if (!carried || !w || !m_items)
        return -1;
    const int count = int(carried->count);
    const int sourceKind = DragSourceKind();
    const int sourceIndex = w->DragIndex;
    std::unique_ptr<CClientItem> item(carried);
    w->DragItem = nullptr;
    const int at = InsertItem(std::move(item), position);
    SendMove(sourceKind, sourceIndex, ItemContainerBackpack, at, count);
    EndDrop();
    return at;
}

LRESULT CShopShelfPanel::OnMouseRepeat(WPARAM keys, LONG x, LONG y) {
    if (keys & MK_LBUTTON)
        ClickArrows(x, y);
    return 1;
}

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
    const bool inY = MousePointer.Y() >= s.top && MousePointer.Y() < s.bottom;
    if (m_first > 0)
        DrawPicture(m_owner->BackpackArrow(true, inY && px >= 0 && px < 32), s.left, s.top + 2);
    if (m_items && m_first + VisibleCells() < int(m_items->size()))
        DrawPicture(m_owner->BackpackArrow(false, inY && px >= 432 && px < 464), s.left + 432,
                    s.top + 2);
}

int CShopShelfPanel::IdleTextLine(LONG x, LONG) const {
    const LONG rx = x - Rect().left;
    if (rx < 32)
        return 54;
    if (rx >= 432)
        return 55;
    return 58;
}
