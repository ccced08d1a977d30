// The shop's three item lists as rows of 80-pixel picture cells: the stock (one shelf at a
// time, two columns by three rows), the table on which a deal is put together (five cells)
// and the customer's backpack (five cells). Items move between them by drag and drop; every
// move that changes a list on the host is reported with one item move (34), and the host's
// lists replace what a panel shows whenever they come.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "battle/clientitem.h"
#include "battle/itemgrid.h"
#include "campaign/shop/shoprules.h"
#include "foundation/sound/sound.h"
#include "shell/visualobject.h"

class CA16;
class CShopScreen;
class CUnit;

class CShopItemList : public CItemGrid {
public:
    static constexpr LONG CellSize = CellSide;

    CShopItemList(LONG id, const RECT& rect, CShopScreen* owner);
    ~CShopItemList() override;

    // The list shown, or null.
    CClientItems* Items() const { return ItemList(); }
    void SetFirstVisible(int first);
    // The cell rectangles, relative to the owner screen.
    const std::vector<CRect>& Cells() const { return m_cells; }

    // The index of the item in the cell under the point (screen coordinates), -1 for an empty
    // cell, the money record or no cell.
    int HitIndex(LONG x, LONG y) const;
    int HitTest(LONG x, LONG y) const override { return HitIndex(x, y); }
    int HitTestPoint(POINT p) const override { return HitIndex(p.x, p.y); }
    // Brings the first visible index back into the list and reloads the cells.
    void ClampFirstVisible() { Refresh(); }
    void Scroll(int by);

    // n items of the stack at the index onto the pointer: null while another item is carried,
    // for no item, the money record or an empty place. The carried record keeps its kind.
    CClientItem* BeginDrag(int index, LONG n) override;
    // The carried item back where it was taken, without a message: the host never saw it go.
    void ReturnItem(CClientItem* item, int index) override;
    // The customer drags; the grid's rules follow the customer.
    CGameObject* DragUnit() const override;

    void Draw() override;
    const char* GetText() const override;
    LRESULT OnMouseMove(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnLButtonDblClk(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnRButtonDown(WPARAM, LONG, LONG) override { return 1; }
    LRESULT OnRButtonUp(WPARAM, LONG, LONG) override { return 1; }
    LRESULT OnRButtonDblClk(WPARAM, LONG, LONG) override { return 1; }
    void FreePictures();

protected:
    // Whether the carried item may be released here (the panel's own rule).
    virtual bool Accepts(const CClientItem& item) const = 0;
    virtual void DrawPanelBack() {}
    virtual void DrawArrows() {}
    // The arrows' clicks: true when the point was on one.
    virtual bool ClickArrows(LONG, LONG) { return false; }
    // The tooltip away from the items.
    virtual int IdleTextLine(LONG x, LONG y) const = 0;
    // Ends the drag that this panel took in (default cursor, owner's flags, the screen told).
    void EndDrop();
    void LayoutCells(LONG left, LONG top);

    CShopScreen* m_owner;
    std::vector<CRect> m_cells;
    // The index pressed on, for a drag that starts when the pointer moves.
    int m_pressed = -1;
};

// The stock: four shelves, one shown. Taking the last of a stack leaves its cell empty, so the
// cells never move while the player takes and puts back.
class CShopInventoryPanel final : public CShopItemList {
public:
    CShopInventoryPanel(LONG id, const RECT& rect, CShopScreen* owner);
    int GetKind() const override { return ShopKindFirstShelf + m_shelf; }
    int Shelf() const { return m_shelf; }
    void ShowShelf(int shelf);
    CClientItems& ShelfItems(int shelf) { return m_shelves[size_t(shelf)]; }
    // A list the host sent for the shelf: each keeps its place in the host's list, the shelf
    // is sorted (stably) for the eye.
    void SetShelf(int shelf, CClientItems list, int hostSlots);
    void FreeStock();
    int Drop(int position) override;
    LRESULT OnMouseRepeat(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnKeyDown(WPARAM key) override;

    static constexpr RECT UpArrow = {46, 0, 118, 32};
    static constexpr RECT DownArrow = {46, 271, 118, 303};

protected:
    bool Accepts(const CClientItem& item) const override;
    int InsertItem(std::unique_ptr<CClientItem> item, int position) override;
    std::unique_ptr<CClientItem> TakeItem(const CClientItem& record, LONG n) override;
    void DrawPanelBack() override;
    void DrawArrows() override;
    bool ClickArrows(LONG x, LONG y) override;
    int IdleTextLine(LONG x, LONG y) const override;

private:
    std::array<CClientItems, 4> m_shelves;
    std::array<int, 4> m_hostSlots{};
    std::array<int, 4> m_firsts{};
    int m_shelf = 0;
};

// The table: at most five different stacks.
class CShopTablePanel final : public CShopItemList {
public:
    static constexpr int Places = 5;
    CShopTablePanel(LONG id, const RECT& rect, CShopScreen* owner);
    int GetKind() const override { return ShopKindTable; }
    CClientItems& TableItems() { return m_table; }
    // The host's table: the customer's items (owned flag) are kind 2, the shop's the kind of
    // the shelf they go back to.
    void SetTable(CClientItems list);
    void Clear() { m_table.clear(); }
    // The item would take a sixth place.
    bool IsFull(const CClientItem& item) const;
    int Drop(int position) override;
    // Now and then the shopkeeper says a word on a shop item laid on the table (never over a
    // word still spoken); true when he does.
    bool SpeakOf(const CClientItem& item);
    bool SpeechPlaying() const;
    const std::string& SpeechFile() const { return m_speechFile; }
    void StopSpeech();

protected:
    bool Accepts(const CClientItem& item) const override;
    int InsertItem(std::unique_ptr<CClientItem> item, int position) override;
    void DrawPanelBack() override;
    int IdleTextLine(LONG, LONG) const override { return 59; }

private:
    CClientItems m_table;
    std::unique_ptr<CSound> m_speech;
    std::string m_speechFile;
};

// The shopkeeper's word on a shop item: its first bonus, else the spell its book teaches,
// else its class and sort in one of three ways (variant 1 to 3).
std::string ShopItemSpeech(const CClientItem& item, int variant);

// The customer's backpack: the unit's own list of carried items.
class CShopShelfPanel final : public CShopItemList {
public:
    CShopShelfPanel(LONG id, const RECT& rect, CShopScreen* owner);
    int GetKind() const override { return ItemContainerBackpack; }
    void ShowUnit(CUnit* unit);
    LRESULT OnMouseRepeat(WPARAM keys, LONG x, LONG y) override;

protected:
    // The unit's list is the host's: it changes only with the host's answer.
    bool HostKeepsList() const override { return true; }
    bool Accepts(const CClientItem& item) const override;
    void DrawPanelBack() override;
    void DrawArrows() override;
    bool ClickArrows(LONG x, LONG y) override;
    int IdleTextLine(LONG x, LONG y) const override;
};
