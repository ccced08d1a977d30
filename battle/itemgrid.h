// CItemGrid: the base of every item container control (the backpack strip, the shop's panels).
// It shows a list of items (CClientItem) kept elsewhere as a grid of picture cells, scrolls
// through it, stacks like items and lets the player drag items out of one grid and drop them
// into another through the main window's drag state (one carried item at a time).
//
// A grid does not own its list: it points to a list kept by its owner (normally the item list
// of a unit's display object) and to an integer in the same owner that holds the index of the
// first visible item, so that each owner keeps its own scroll position.
//
// Two ways of keeping a list:
// - a local list (the default): a drag takes the items out of the list, a drop puts them in;
//   a drag that nothing takes goes back where it came from (ReturnItem);
// - a list the host keeps (HostKeepsList, the backpack): the list changes only when the host's
//   answer replaces it. A drag carries a copy and the cell only hides what is carried; a drop
//   sends the move and shows nothing of it until the host's list arrives, so a drag that ends
//   elsewhere, or a move the host refuses, loses or doubles nothing.
//
// Moves are reported to the host with the item-move request, whose count is one byte: a drag
// never carries more than MaxMoveCount items of a stack, and money never goes through it (the
// host keeps the money with the player, not in the bag).
//
// Main thread only.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "battle/clientitem.h"
#include "battle/itemcontainer.h"
#include "shell/panel.h"

class CA16;
class CBattleView;
class CGameObject;

class CItemGrid : public CPanel, public CItemContainer {
public:
    // A cell's side in pixels.
    static constexpr LONG CellSide = 80;
    // The length of the random sparkle path.
    static constexpr int SparkleSteps = 1024;
    // The most items one move request can carry.
    static constexpr LONG MaxMoveCount = 255;
    // Bits of an item's flags byte the grid reads.
    static constexpr BYTE MagicFlag = 0x20;

    CItemGrid();
    CItemGrid(LONG id, LONG left, LONG top, LONG right, LONG bottom);
    CItemGrid(LONG id, const RECT& rect);
    ~CItemGrid() override;

    // No tooltip in the base.
    const char* GetText() const override;
    // The per-frame update (MsgViewTick) advances the sparkles, then the toolkit's handling.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // --- The list
    // Stacks the record onto the first matching entry (its count grows, the record goes) or
    // inserts it: at the position when it names an entry, else before a money record at the
    // end, else at the end. Returns the entry's index; -1 without a list.
    virtual int InsertItem(std::unique_ptr<CClientItem> record, int position);
    // Stacks or appends (no rule for money); -1 without a list.
    virtual int AddItem(std::unique_ptr<CClientItem> record);
    // One item of the first entry with the object id (the entry shrinks or leaves); null for none.
    virtual std::unique_ptr<CClientItem> TakeOneById(WORD objectId);
    // n items of the first entry that matches the record: the entry keeps the rest, or leaves
    // the list (money stays with count 0). Null when nothing matches or n < 1.
    virtual std::unique_ptr<CClientItem> TakeItem(const CClientItem& record, LONG n);
    // The list index at a screen point, -1 for none; -1 in the base. The sign of y chooses the
    // mode in the backpack: y >= 0 lenient (drops), the point (x, -y) strict (picking).
    virtual int HitTest(LONG x, LONG y) const;
    virtual int HitTestPoint(POINT point) const;
    // Shows another list (null: none), keeps the first-visible integer, reloads every cell.
    virtual void SetItemList(CClientItems* list);
    // Shows the item list of a display object and takes its first-visible integer; null clears
    // both.
    virtual void SetOwner(CGameObject* owner);
    // Keeps the visible cells filled: first visible <= count - visible cells, and >= 0.
    virtual void ClampScroll();
    // Sizes the per-cell arrays to columns x rows and clears them.
    virtual void Resize();
    // Starts dragging n items of the entry at the index: null, and nothing changes, while
    // another drag is in progress, for an index off the list, when the dragging unit is not the
    // local player's, or for a weapon or nothing of a unit striking, shooting or casting. The
    // record carried is owned by the main window's drag; the grid is its source.
    virtual CClientItem* BeginDrag(int index, LONG n);
    // Drops the dragged record at the position. Returns the index it went to (or would go to,
    // for a list the host keeps); -1 when nothing was dragged.
    virtual int Drop(int position);
    // The container kind: 1 worn, 2 backpack, 4 to 8 the shop's panels, -1 a plain grid.
    virtual int GetKind() const { return -1; }

    // --- The item container
    int ContainerCode() const override { return GetKind(); }
    // A drag that nothing took comes back: into the list, or (a list the host keeps) it is let go.
    void ReturnItem(CClientItem* item, int index) override;

    // --- Scrolling and pictures
    // Loads the pictures of the visible cells that are not loaded.
    void LoadPictures();
    void ScrollForward();
    void ScrollBack();
    void SetScroll(int index);
    void AdvanceSparkles();
    // The sparkle trail of a cell at the screen point (the cell's corner).
    void DrawSparkle(LONG x, LONG y, int cell) const;

    // --- What the grid shows
    CClientItems* ItemList() const { return m_list; }
    int ItemCount() const { return m_list ? static_cast<int>(m_list->size()) : 0; }
    CClientItem* ItemAt(int index) const;
    int FirstVisible() const { return m_firstVisible ? *m_firstVisible : 0; }
    // The integer that keeps the first visible index (the grid's own when none is given).
    void SetFirstVisiblePointer(int* firstVisible);
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    int VisibleCells() const { return m_columns * m_rows; }
    // The picture of visible cell i, null when none is loaded.
    const CA16* CellPicture(int cell) const;
    bool IsCellLoaded(int cell) const;
    // The count a cell shows: the entry's count less what a drag or an unanswered move of this
    // grid carries away; money shows the player's money less a money drag.
    LONG ShownCount(int index) const;
    // The player's money as the battle client keeps it (0 without a player).
    static LONG PlayerMoney();
    // Whether an entry is the one a drag carries whole (its cell shows nothing).
    bool IsCarriedWhole(int index) const;
    // The unit whose rules a drag follows: the battle view's hero unit in the base.
    virtual CGameObject* DragUnit() const;
    // Set during a frame update when a sparkle advanced.
    int sparkleRunning = 0;

    // Matching records stack: the same record, or the same code and container kind and
    // neither magic.
    static bool Matches(const CClientItem& a, const CClientItem& b);

protected:
    // Whether the list is the host's (it changes only from the host's answer).
    virtual bool HostKeepsList() const { return false; }
    // Reports a drop to the host: the item-move request of the battle view.
    virtual void ReportMove(int fromKind, int fromIndex, int toKind, int toIndex, LONG count);
    // The picture carried by the pointer.
    virtual std::string DragPicture(const CClientItem& record) const;
    // Shows the list again after a change (SetOwner for the backpack, else SetItemList).
    virtual void Refresh();
    // Forgets what an unanswered move hides (the host's list came).
    void ClearPendingMove();
    static CBattleView* View();

    std::vector<std::unique_ptr<CA16>> m_pictures;
    std::vector<DWORD> m_loaded;
    CClientItems* m_list = nullptr;
    int m_columns = 0;
    int m_rows = 0;
    int* m_firstVisible = nullptr;
    std::array<int, SparkleSteps> m_sparkleX{};
    std::array<int, SparkleSteps> m_sparkleY{};
    std::vector<DWORD> m_sparkleCounters;
    WORD m_ownerId = 0;

private:
    void Init();
    // The drag this grid started, and what an unanswered move of a host-kept list hides.
    struct Carried {
        const CClientItem* record = nullptr; // the dragged record while the drag lasts
        int index = -1;
        LONG count = 0;
        bool money = false;
        DWORD sentAt = 0;     // the time of the move, 0 while dragging
        LONG moneyBefore = 0; // the player's money when a money move went
    };
    // Updates m_carried from the main window's drag: a drag that ended by a move keeps hiding
    // its items until the host answers (or a while passes).
    void FollowDrag() const;
    mutable Carried m_carried;
    int m_ownFirst = 0;
};

// How long an unanswered move hides its items, in ms.
inline constexpr DWORD PendingMoveTime = 2000;
