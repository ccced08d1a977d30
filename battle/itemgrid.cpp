// The item grid: its list operations, scrolling, cell pictures, sparkles and drag and drop.
#include "battle/itemgrid.h"

#include <algorithm>
#include <string>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "battle/gameobject.h"
#include "battle/infowindow.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/gamebitmap.h"
#include "platform/clock.h"
#include "shell/mainwindow.h"

namespace {

// Shows a list of items it does not own and moves stacks in and out of it by drag and drop.
// HostKeepsList() splits the work: if true, a drag carries a copy, the list stays as it is, and
// m_carried hides the carried count until the host answers; if false, items really leave the list
// and come back through InsertItem. BeginDrag gives the record to the main window, and Drop or
// ReturnItem takes it over again. Pictures, loaded marks and sparkle counters are parallel arrays
// by visible cell and must move together.
constexpr const char* kMoneyPicture = "graphics\\interface\\money\\money.16a";
constexpr const char* kNoPicture = "graphics\\cursors\\backpack\\sprites.16a";
// The trail of a sparkle: seven spots, faint at the head, bright in the middle.
constexpr int kSparkleStrength[7] = {63, 127, 191, 255, 191, 127, 63};

// Drop uses this range to leave moves within one shop panel unreported.
bool IsShopPanel(int kind) {
    return kind >= 5 && kind <= 8;
}

bool IsMoney(const CClientItem& item) {
    return item.type == ItemCodeMoney;
}

// The cell picture of an item, or null when the file is missing or bad.
std::unique_ptr<CA16> ReadCellPicture(const std::string& name) {
    auto set = std::make_unique<CA16>();
    std::string error;
    // A file error reported by an exception ends like a failed read: the cell stays without a
    // picture and the grid goes on.
    try {
        CResFile file;
        if (!file.Open(name.c_str(), CFile::modeRead | CFile::shareDenyWrite))
            return nullptr;
        if (!set->Read(file, &error))
            return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    set->BuildPalette(16, CGamePalette::Opacity, FALSE);
    return set;
}

} // namespace

CItemGrid::CItemGrid() {
    Init();
}

CItemGrid::CItemGrid(LONG id, LONG left, LONG top, LONG right, LONG bottom)
    : CPanel(id, left, top, right, bottom) {
    Init();
}

CItemGrid::CItemGrid(LONG id, const RECT& rect) : CPanel(id, rect) {
    Init();
}

// Once the source is cleared, ReturnDraggedItem deletes the item instead of calling into a
// destroyed grid.
CItemGrid::~CItemGrid() {
    // A drag of this grid still on the pointer must not come back to it.
    if (CMainWindow* w = GetMainWindow(); w && w->DragSource == static_cast<CItemContainer*>(this))
        w->DragSource = nullptr;
}

void CItemGrid::Init() {
    // The run-time library's generator from its fixed start, so that every grid draws the
    // same trails: rand() / 511 + 8 gives 8 .. 72.
    unsigned int seed = 1;
    auto next = [&seed] {
        seed = seed * 214013u + 2531011u;
        return static_cast<int>((seed >> 16) & 0x7FFF);
    };
    for (int i = 0; i < SparkleSteps; ++i) {
        m_sparkleX[size_t(i)] = next() / 511 + 8;
        m_sparkleY[size_t(i)] = next() / 511 + 8;
    }
    // The scroll methods write through this pointer without a check, so it must point somewhere
    // before a list is set.
    m_firstVisible = &m_ownFirst;
}

const char* CItemGrid::GetText() const {
    return nullptr;
}

LRESULT CItemGrid::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The tick is not used up here; it goes on to the panel's own handling as well.
    if (message == MsgViewTick)
        AdvanceSparkles();
    return CPanel::HandleMessage(message, wParam, lParam);
}

CBattleView* CItemGrid::View() {
    CMainWindow* w = GetMainWindow();
    return w ? dynamic_cast<CBattleView*>(w->BattleView) : nullptr;
}

CGameObject* CItemGrid::DragUnit() const {
    CBattleView* view = View();
    return view ? view->HeroUnit() : nullptr;
}

LONG CItemGrid::PlayerMoney() {
    CBattleView* view = View();
    const CPlayer* own = view ? view->OwnPlayer() : nullptr;
    return own ? own->gold : 0;
}

// --- The list

bool CItemGrid::Matches(const CClientItem& a, const CClientItem& b) {
    // An entry matches itself even when it is magic, which lets TakeItem find the very entry
    // BeginDrag passes to it. Two separate magic items never match, so they are never stacked.
    if (&a == &b)
        return true;
    return a.type == b.type && a.containerKind == b.containerKind && !(a.flags & MagicFlag) &&
           !(b.flags & MagicFlag);
}

CClientItem* CItemGrid::ItemAt(int index) const {
    if (!m_list || index < 0 || index >= ItemCount())
        return nullptr;
    return (*m_list)[size_t(index)].get();
}

int CItemGrid::InsertItem(std::unique_ptr<CClientItem> record, int position) {
    if (!m_list || !record)
        return -1;
    CClientItems& list = *m_list;
    // A matching stack wins over the wanted position. The record's count is added to it, the
    // record is freed, and the caller gets the index of that stack.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] && Matches(*list[i], *record)) {
            list[i]->count += record->count;
            return static_cast<int>(i);
        }
    }
    const int n = ItemCount();
    if (position >= 0 && position < n) {
        list.insert(list.begin() + position, std::move(record));
        return position;
    }
    // Money in the last cell stays last. With 4 entries and money at index 3, a record without a
    // valid position goes to index 3, money moves to 4, and the result is 5 - 2 = 3.
    if (n > 0 && list.back() && IsMoney(*list.back())) {
        list.insert(list.end() - 1, std::move(record));
        return ItemCount() - 2;
    }
    list.push_back(std::move(record));
    return ItemCount() - 1;
}

int CItemGrid::AddItem(std::unique_ptr<CClientItem> record) {
    if (!m_list || !record)
        return -1;
    CClientItems& list = *m_list;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] && Matches(*list[i], *record)) {
            list[i]->count += record->count;
            return static_cast<int>(i);
        }
    }
    // Unlike InsertItem, this appends behind the money too.
    list.push_back(std::move(record));
    return ItemCount() - 1;
}

std::unique_ptr<CClientItem> CItemGrid::TakeOneById(WORD objectId) {
    if (!m_list)
        return nullptr;
    CClientItems& list = *m_list;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i] || list[i]->id != objectId)
            continue;
        // A stack of 5 stays with 4 and a copy with count 1 is handed out. Only the last piece
        // takes the entry itself out of the list.
        if (list[i]->count >= 2) {
            --list[i]->count;
            auto one = std::make_unique<CClientItem>(*list[i]);
            one->count = 1;
            return one;
        }
        std::unique_ptr<CClientItem> taken = std::move(list[i]);
        // The move above leaves an empty pointer in the list, so the slot is erased; later entries
        // move down by one index.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        taken->count = 1;
        return taken;
    }
    return nullptr;
}

std::unique_ptr<CClientItem> CItemGrid::TakeItem(const CClientItem& record, LONG n) {
    if (!m_list || n < 0)
        return nullptr;
    CClientItems& list = *m_list;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i] || !Matches(*list[i], record))
            continue;
        CClientItem& entry = *list[i];
        // A part is split off only if something remains: 2 from a stack of 5 leaves 3 and returns
        // a copy with 2.
        if (entry.count - n > 0) {
            entry.count -= n;
            auto part = std::make_unique<CClientItem>(entry);
            part->count = n;
            return part;
        }
        if (IsMoney(entry)) {
            // The money keeps its cell with nothing in it.
            auto all = std::make_unique<CClientItem>(entry);
            // The copy is made before the count is cleared, otherwise the caller would get an
            // empty record.
            entry.count = 0;
            return all;
        }
        std::unique_ptr<CClientItem> taken = std::move(list[i]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        taken->count = n;
        return taken;
    }
    return nullptr;
}

// The grid itself knows no cell layout, so no point hits a cell here.
int CItemGrid::HitTest(LONG, LONG) const {
    return -1;
}

int CItemGrid::HitTestPoint(POINT) const {
    return -1;
}

void CItemGrid::SetFirstVisiblePointer(int* firstVisible) {
    m_firstVisible = firstVisible ? firstVisible : &m_ownFirst;
}

void CItemGrid::SetItemList(CClientItems* list) {
    m_list = list;
    // The marks speak of the old list's cells; clearing them makes LoadPictures read again.
    // ClampScroll has to follow the change of list, because it measures the new one.
    std::fill(m_loaded.begin(), m_loaded.end(), 0u);
    ClearPendingMove();
    ClampScroll();
}

void CItemGrid::SetOwner(CGameObject* owner) {
    // The id is kept beside the pointers so that Refresh can look the owner up again. The scroll
    // position lives in the owner, so each owner keeps its own.
    m_ownerId = owner ? owner->id : 0;
    m_list = owner ? &owner->items : nullptr;
    m_firstVisible = owner ? &owner->firstVisibleItem : &m_ownFirst;
    std::fill(m_loaded.begin(), m_loaded.end(), 0u);
    ClearPendingMove();
    ClampScroll();
}

void CItemGrid::ClampScroll() {
    int& first = *m_firstVisible;
    // The last page is kept full: 10 items in 8 cells with first at 5 give 2. With 3 items the
    // result would be -5, which the next step raises to 0.
    if (ItemCount() - first < VisibleCells())
        first = ItemCount() - VisibleCells();
    first = std::max(first, 0);
}

void CItemGrid::Resize() {
    const size_t cells = size_t(std::max(0, m_columns * m_rows));
    // Clearing first drops the old pictures, which resize alone would keep. LoadPictures and
    // AdvanceSparkles index these arrays without a check, so this must run whenever the number of
    // cells changes.
    m_pictures.clear();
    m_pictures.resize(cells);
    m_loaded.assign(cells, 0u);
    m_sparkleCounters.assign(cells, 0u);
}

void CItemGrid::Refresh() {
    // Unlike SetOwner and SetItemList, this leaves m_carried alone, so a refresh during a drag or
    // before the host's answer does not bring hidden items back.
    if (m_ownerId != 0) {
        CBattleView* view = View();
        CGameObject* owner = view ? view->ObjectAt(m_ownerId) : nullptr;
        if (owner) {
            // The same list again: only the cells are reloaded.
            m_list = &owner->items;
            m_firstVisible = &owner->firstVisibleItem;
            std::fill(m_loaded.begin(), m_loaded.end(), 0u);
            ClampScroll();
            return;
        }
    }
    std::fill(m_loaded.begin(), m_loaded.end(), 0u);
    ClampScroll();
}

// --- Drag and drop

void CItemGrid::ClearPendingMove() {
    // Only a move already sent is forgotten. A drag still on the pointer has sentAt 0 and stays.
    if (m_carried.sentAt != 0)
        m_carried = Carried{};
}

void CItemGrid::FollowDrag() const {
    // The drag has three states: record set means on the pointer, sentAt set means sent and
    // waiting, neither means idle. The end of a drag is noticed here at the next query. The record
    // is only compared, never read, since whoever took the item may have deleted it.
    if (m_carried.record) {
        const CMainWindow* w = GetMainWindow();
        if (w && w->DragItem == m_carried.record)
            return; // still on the pointer
        // Taken by a move: its items stay hidden until the host answers.
        m_carried.record = nullptr;
        // At least 1 is stored because 0 means that no move is waiting.
        m_carried.sentAt = std::max<DWORD>(GetTickCount(), 1);
        return;
    }
    if (m_carried.sentAt == 0)
        return;
    // The wait ends after PendingMoveTime even without an answer, so items can't stay hidden for
    // good. For money a changed amount counts as the answer.
    if (GetTickCount() - m_carried.sentAt > PendingMoveTime ||
        (m_carried.money && PlayerMoney() != m_carried.moneyBefore))
        m_carried = Carried{};
}

LONG CItemGrid::ShownCount(int index) const {
    const CClientItem* item = ItemAt(index);
    if (!item)
        return 0;
    FollowDrag();
    const bool carried = (m_carried.record || m_carried.sentAt) && m_carried.index == index;
    if (IsMoney(*item) && HostKeepsList()) {
        const LONG money = PlayerMoney();
        // Money is counted from the player's gold, not from its record: with 500 gold and 120 on
        // the pointer the cell shows 380.
        return std::max<LONG>(0, money - (carried && m_carried.money ? m_carried.count : 0));
    }
    // A stack of 10 with 4 carried shows 6. The lower limit of 0 matters when the list's count
    // falls below the carried count in the meantime.
    return carried ? std::max<LONG>(0, item->count - m_carried.count) : item->count;
}

bool CItemGrid::IsCarriedWhole(int index) const {
    const CClientItem* item = ItemAt(index);
    // Money never counts as carried whole, whatever amount is on the pointer.
    if (!item || IsMoney(*item))
        return false;
    FollowDrag();
    if (!HostKeepsList()) {
        const CMainWindow* w = GetMainWindow();
        return w && w->DragItem == item && item->count == 1;
    }
    return (m_carried.record || m_carried.sentAt) && m_carried.index == index &&
           m_carried.count >= item->count;
}

std::string CItemGrid::DragPicture(const CClientItem& record) const {
    if (IsMoney(record))
        return kMoneyPicture;
    return record.IsPictureMissing() ? std::string(kNoPicture) : record.PicturePath();
}

CClientItem* CItemGrid::BeginDrag(int index, LONG n) {
    CMainWindow* w = GetMainWindow();
    CClientItem* entry = ItemAt(index);
    if (!w || w->DragItem || !entry)
        return nullptr;
    CBattleView* view = View();
    const CGameObject* unit = DragUnit();
    if (!view || !unit || unit->owner != view->OwnPlayerIndex())
        return nullptr;
    const int kind = ItemKindOf(entry->type);
    const bool money = IsMoney(*entry);
    // Items of kinds 0 and 1 can't be picked up while the unit strikes, shoots or casts; the
    // information window locks its two weapon slots in the same way.
    if (!money && (kind == 0 || kind == 1) &&
        (unit->shownAction == CommandStrike || unit->shownAction == CommandShoot ||
         unit->shownAction == CommandCast))
        return nullptr;
    FollowDrag();
    if (HostKeepsList() && !money && m_carried.sentAt != 0 && m_carried.index == index)
        return nullptr; // the last move of this cell is not answered yet
    // Items: at least one, at most the stack and what one move request can carry. Money: up to
    // what the player has (a drag of 0 when there is none).
    if (money)
        n = std::clamp<LONG>(n, 0,
                             std::max<LONG>(0, HostKeepsList() ? PlayerMoney() : entry->count));
    else
        n = std::clamp<LONG>(n, 1, std::min<LONG>(std::max<LONG>(entry->count, 1), MaxMoveCount));

    std::unique_ptr<CClientItem> record;
    if (HostKeepsList()) {
        Refresh();
        record = std::make_unique<CClientItem>(*entry);
        record->count = n;
        // The plain pointer serves only to recognise the copy on the main window's pointer. The
        // player's money is noted now so that FollowDrag can see a later change.
        m_carried = Carried{record.get(), index, n, money, 0, PlayerMoney()};
    } else {
        // The entry may leave the list here, so the code below works with record only.
        record = TakeItem(*entry, n);
        if (!record)
            return nullptr;
        Refresh();
    }
    record->containerKind = GetKind();
    const std::string picture = DragPicture(*record);
    CClientItem* carried = record.get();
    // Ownership passes to the main window. The pointer returned to the caller is for looking at,
    // not for deleting.
    w->BeginDragItem(record.release(), static_cast<CItemContainer*>(this), picture.c_str(), index);
    if (w->DragCursor)
        w->DragCursor->Select();
    PassToRoot(MsgItemsChanged, WPARAM(Id()), 0);
    return carried;
}

void CItemGrid::ReturnItem(CClientItem* item, int index) {
    // Ownership is taken first, so that each return below frees the item. When the host keeps the
    // list, that item is just the copy made for the drag.
    std::unique_ptr<CClientItem> owned(item);
    if (HostKeepsList()) {
        // The list still holds it: the carried items show again.
        if (m_carried.record == item)
            m_carried = Carried{};
        return;
    }
    if (!owned || !m_list)
        return;
    // The kind must be set before InsertItem, because Matches compares it; with another kind the
    // item would not join its old stack.
    owned->containerKind = GetKind();
    if (IsMoney(*owned)) {
        // Money goes back onto its record.
        for (const std::unique_ptr<CClientItem>& entry : *m_list)
            if (entry && IsMoney(*entry)) {
                entry->count += owned->count;
                Refresh();
                return;
            }
    }
    // An item that finds no stack goes back to its old index, or before the money if that index is
    // now past the end.
    InsertItem(std::move(owned), index);
    Refresh();
}

void CItemGrid::ReportMove(int fromKind, int fromIndex, int toKind, int toIndex, LONG count) {
    CBattleView* view = View();
    if (!view)
        return;
    // The request's count is one byte: a larger count goes in pieces from the same place.
    while (count > 0) {
        // A count of MaxMoveCount + 5 goes out as two requests, the second for 5.
        const LONG piece = std::min(count, MaxMoveCount);
        view->SendBlock34(fromKind, fromIndex, toKind, toIndex, piece);
        count -= piece;
    }
}

int CItemGrid::Drop(int position) {
    CMainWindow* w = GetMainWindow();
    if (!w || !w->DragItem)
        return -1;
    auto* d = static_cast<CClientItem*>(w->DragItem);
    auto* source = static_cast<CItemContainer*>(w->DragSource);
    // An item without a source gets -1, which keeps the move from being reported.
    const int fromKind = source ? source->ContainerCode() : -1;
    const int fromIndex = w->DragIndex;
    const int kind = GetKind();
    // Money stays with the player on the host: no item move carries it.
    const bool money = IsMoney(*d);
    const bool report =
        !money && !(IsShopPanel(kind) && kind == fromKind) && fromKind > 0 && kind > 0;
    int index;
    if (HostKeepsList()) {
        const int n = ItemCount();
        const bool moneyLast =
            n > 0 && (*m_list)[size_t(n - 1)] && IsMoney(*(*m_list)[size_t(n - 1)]);
        // A position outside the list means the end, but before money in the last cell: with 4
        // entries and money last, -1 becomes 3.
        index = position >= 0 && position < n ? position : (moneyLast ? n - 1 : n);
        const bool inPlace = source == static_cast<CItemContainer*>(this) && index == fromIndex;
        if (report && !inPlace) {
            // The list is not touched here; the new state comes with the host's answer. The count
            // is read before the item is deleted.
            ReportMove(fromKind, fromIndex, kind, index, d->count);
            delete d;
        } else if (source) {
            // Nothing moves: the carried items show again where they were.
            if (source == static_cast<CItemContainer*>(this))
                index = fromIndex;
            // The source takes the item over. If that is this grid, it frees the copy and clears
            // m_carried, so the full count shows at once.
            source->ReturnItem(d, fromIndex);
        } else {
            delete d;
        }
    } else {
        // The count is saved first because InsertItem may merge the item into a stack and free it.
        const LONG count = d->count;
        index = InsertItem(std::unique_ptr<CClientItem>(d), position);
        Refresh();
        if (report)
            ReportMove(fromKind, fromIndex, kind, index, count);
    }
    if (GameCursors[CursorDefault])
        GameCursors[CursorDefault]->Select();
    w->EndDragItem();
    PassToRoot(MsgItemsChanged, WPARAM(Id()), 0);
    return index;
}

// --- Scrolling and pictures

const CA16* CItemGrid::CellPicture(int cell) const {
    if (cell < 0 || size_t(cell) >= m_pictures.size())
        return nullptr;
    return m_pictures[size_t(cell)].get();
}

bool CItemGrid::IsCellLoaded(int cell) const {
    return cell >= 0 && size_t(cell) < m_loaded.size() && m_loaded[size_t(cell)] != 0;
}

void CItemGrid::LoadPictures() {
    const int first = FirstVisible();
    const int shown = std::min(ItemCount() - first, VisibleCells());
    for (int i = 0; i < shown; ++i) {
        if (m_loaded[size_t(i)])
            continue;
        const CClientItem* item = ItemAt(first + i);
        // Money and empty stacks read no item picture here.
        if (item && !IsMoney(*item) && item->count != 0)
            m_pictures[size_t(i)] = ReadCellPicture(item->PicturePath());
        // The mark is set even when reading failed, so a missing file is not tried again until the
        // marks are cleared.
        m_loaded[size_t(i)] = 1;
    }
}

void CItemGrid::ScrollForward() {
    // Scrolling stops once the last entry is visible: with 10 items and 8 cells, first can't go
    // beyond 2 this way.
    if (!m_list || FirstVisible() + VisibleCells() >= ItemCount() || m_pictures.empty())
        return;
    // The three arrays shift by one cell together, so pictures already read stay with their items
    // and only the newly visible cell is loaded.
    std::rotate(m_pictures.begin(), m_pictures.begin() + 1, m_pictures.end());
    std::rotate(m_loaded.begin(), m_loaded.begin() + 1, m_loaded.end());
    std::rotate(m_sparkleCounters.begin(), m_sparkleCounters.begin() + 1, m_sparkleCounters.end());
    // After the rotation the last cell holds what scrolled out at the front; it must be emptied
    // before the new item uses it.
    m_pictures.back().reset();
    m_loaded.back() = 0;
    m_sparkleCounters.back() = 0;
    // The position changes before LoadPictures, which reads it to find the item of each cell.
    ++*m_firstVisible;
    LoadPictures();
}

void CItemGrid::ScrollBack() {
    if (!m_list || FirstVisible() <= 0 || m_pictures.empty())
        return;
    // Reverse iterators turn the arrays the other way, and the first cell becomes the one to fill.
    std::rotate(m_pictures.rbegin(), m_pictures.rbegin() + 1, m_pictures.rend());
    std::rotate(m_loaded.rbegin(), m_loaded.rbegin() + 1, m_loaded.rend());
    std::rotate(m_sparkleCounters.rbegin(), m_sparkleCounters.rbegin() + 1,
                m_sparkleCounters.rend());
    m_pictures.front().reset();
    m_loaded.front() = 0;
    m_sparkleCounters.front() = 0;
    --*m_firstVisible;
    LoadPictures();
}

void CItemGrid::SetScroll(int index) {
    int& first = *m_firstVisible;
    first = index;
    if (index > ItemCount())
        first = ItemCount() - VisibleCells();
    first = std::max(first, 0);
    // A jump can change what every cell shows, so all marks are cleared instead of shifting the
    // arrays.
    std::fill(m_loaded.begin(), m_loaded.end(), 0u);
    LoadPictures();
}

void CItemGrid::AdvanceSparkles() {
    // Worked out anew on each tick: it ends as 1 only if at least one visible, loaded magic item
    // is not carried whole.
    sparkleRunning = 0;
    const int first = FirstVisible();
    const int shown = std::min(ItemCount() - first, VisibleCells());
    for (int i = 0; i < shown; ++i) {
        const CClientItem* item = ItemAt(first + i);
        if (!m_loaded[size_t(i)] || !item || !(item->flags & MagicFlag) ||
            IsCarriedWhole(first + i))
            continue;
        ++m_sparkleCounters[size_t(i)];
        sparkleRunning = 1;
    }
}

void CItemGrid::DrawSparkle(LONG x, LONG y, int cell) const {
    if (cell < 0 || size_t(cell) >= m_sparkleCounters.size())
        return;
    // The trail moves one step for every two ticks. With a counter of 6, t is 3 and the spots lie
    // at steps 3, 2, 1 and 0.
    const int t = static_cast<int>(m_sparkleCounters[size_t(cell)] / 2);
    for (int k = 0; k < 7; ++k) {
        // A young trail is shorter than seven spots; stopping here also keeps t - k from going
        // below zero.
        if (t < k)
            break;
        // The remainder makes the trail start over from its first step after SparkleSteps steps.
        const size_t j = size_t((t - k) % SparkleSteps);
        DrawGlowSpot(static_cast<int>(x) + m_sparkleX[j], static_cast<int>(y) + m_sparkleY[j], 255,
                     0, 255, kSparkleStrength[k]);
    }
}
