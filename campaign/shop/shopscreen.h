// The shop: where a member of the player's party buys and sells. The stock on its four shelves
// (left), the shopkeeper and his shelves (middle), the deal buttons with the money, the totals
// and the balance (right), the table on which a deal is put together and the customer's
// backpack (bottom), and the battle's object information window showing the customer.
//
// The shop lives on the host: the screen shows the lists the host sends, reports each move of
// an item with one item move, and asks the host to buy (52), sell (51), cancel (53). Money and
// the host's lists change only when the host says so; the figures are the host's own sums.
// Opened by the game command 1066 (the town's shop, a shop building in a battle); needs a
// party with the player's hero in it.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "campaign/shop/shoprules.h"
#include "shell/panel.h"
#include "shell/redrawgate.h"

class CA16;
class CBattleView;
class CBmp64k;
class CClientItem;
class CClientItems;
class CSound;
class CTipsPanel;
class CShopInventoryPanel;
class CShopMenuPanel;
class CShopShelfPanel;
class CShopTablePanel;
class CShopkeeperPanel;
class CUnit;

class CShopScreen final : public CPanel {
public:
    enum ChildId : LONG {
        BackpackId = 1001,
        StockId = 1002,
        TableId = 1003,
        KeeperId = 1005,
        MenuId = 1006,
        TipsId = 1011,
    };
    // Which child last had the pointer (item panels give their kind).
    enum Hover : int { HoverKeeper = 100, HoverMenu = 101, HoverInfo = 102 };
    enum Sound : size_t {
        Refusal,
        Step,
        ShelfChange,
        BuySound,
        SellSound,
        Entry,
        Greeting,
        TurnStart,
        TurnEnd,
        Ambience,
        LeavePress,
        CancelPress,
        PutOn,
        PutOff,
        ScrollSound,
        SoundCount
    };
    static constexpr RECT InfoRect = {480, 238, 640, 480};

    CShopScreen(LONG id, const RECT& rect);
    ~CShopScreen() override;

    void CreateChildren() override;
    void Activate() override;
    void Deactivate(UINT result) override;
    void Draw() override;
    void DrawBackground(const RECT&) override {}
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMouseMove(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnKeyDown(WPARAM key) override;

    // --- The deal
    void RecalcBalance();
    const ShopDeal& Deal() const { return m_deal; }
    // Asks the host to buy what lies on the table: false (nothing sent) without a purchase or
    // when the money does not pay for it (the shopkeeper shakes his head).
    bool Buy();
    // Asks the host to buy the customer's items on the table: false without a sale.
    bool Sell();
    // Asks the host to give everything on the table back.
    void CancelDeal();
    // Gives the table back and ends the screen (1093).
    void Close();
    // The carried item back where it came from.
    void ReturnDragged();
    void NextPartyMember();
    void PrevPartyMember();
    // The quick-item bar (the information window's book) takes the table's band and gives it
    // back; the two never show together.
    void ShowQuickBar();
    void HideQuickBar();
    bool QuickBarShown() const { return m_quickBar != nullptr; }
    CTipsPanel* Tips() const { return m_tips; }
    // Once something lies on the table the first tip makes way for the second.
    void ShowSecondTip();
    // The shopkeeper's sounds at each step of his animation: his steps as he turns about, and
    // now and then, while nothing else is said, his greeting.
    void ShowIdleLine();

    // --- For the panels
    bool IsShown() const { return m_active; }
    CBattleView* View() const { return m_view; }
    CUnit* Customer() const;
    int Shelf() const { return m_shelf; }
    void SetShelf(int shelf) { m_shelf = shelf; }
    int HoverOwner() const { return m_hover; }
    void SetHoverOwner(int hover);
    bool DropAllowed() const { return m_dropAllowed; }
    void SetDropAllowed(bool on) { m_dropAllowed = on; }
    void PlaySound(Sound sound, bool restart = false);
    bool IsSoundPlaying(Sound sound) const;
    const CBmp64k* EmptyCell() const { return m_emptyCell.get(); }
    const CBmp64k* OfferCell() const { return m_offerCell.get(); }
    const CBmp64k* PlainCell() const { return m_plainCell.get(); }
    const CBmp64k* PriceTag(bool own, int tag) const;
    const CA16* MoneyPicture() const { return m_money.get(); }
    // The customer's kind of unit can use the item (fighters' and mages' items).
    bool Fits(const CClientItem& item) const;
    // The screen's own rule for releasing the item over the list of the kind: the shop's
    // items reach the customer and the customer's the shop only through the table, and an
    // item without a price stays in the customer's lists.
    bool DropAllowedHere(int kind, const CClientItem& item) const;
    const CBmp64k* StockBackground() const { return m_stockBack.get(); }
    const CBmp64k* StockArrow(bool up, bool lit) const;
    const CBmp64k* TableBackground() const { return m_tableBack.get(); }
    const CBmp64k* BackpackBackground() const { return m_backpackBack.get(); }
    const CBmp64k* BackpackArrow(bool left, bool lit) const;
    // Shows the cursor that says the carried item can't go here.
    void ShowCantPut();
    void ShowDragCursor();

    CShopInventoryPanel* Stock() const { return m_stock; }
    CShopTablePanel* Table() const { return m_table; }
    CShopShelfPanel* Backpack() const { return m_backpack; }
    CShopkeeperPanel* Keeper() const { return m_keeper; }
    CShopMenuPanel* Menu() const { return m_menu; }
    // The party members' ids.
    const std::vector<WORD>& Party() const { return m_party; }
    size_t PartyIndex() const { return m_partyIndex; }

private:
    // A step of the shopkeeper at rest: his panel drawn and presented, nothing else.
    void DrawKeeperStep();
    // The shopkeeper's conversation of the mission taken at this visit, once.
    void TellMission();
    void LoadArt();
    void FreeArt();
    void ChooseCustomer(size_t index);
    void TakeList(int kind, CClientItems* list);
    void RefreshPanels();
    void SendWord(int type, WORD id) const;
    void DeleteTips();
    void PlayGreeting();

    CShopInventoryPanel* m_stock = nullptr;
    CShopShelfPanel* m_backpack = nullptr;
    CShopTablePanel* m_table = nullptr;
    CShopkeeperPanel* m_keeper = nullptr;
    CShopMenuPanel* m_menu = nullptr;
    CPanel* m_info = nullptr;
    CVisualObject* m_infoParent = nullptr;
    CRect m_infoRect;
    CBattleView* m_view = nullptr;
    CVisualObject* m_quickBar = nullptr;
    CTipsPanel* m_tips = nullptr;
    bool m_secondTip = false;
    // When the shopkeeper last greeted, and how long he waits before the next.
    DWORD m_talkClock = 0;
    DWORD m_talkWait = 30000;
    // The shop mission taken at this visit, told once the shop has been drawn with what the
    // host sent it (its money and shelves behind the conversation); empty when told.
    std::string m_missionTalk;
    std::array<std::unique_ptr<CSound>, SoundCount> m_sounds;
    std::unique_ptr<CBmp64k> m_emptyCell;
    std::unique_ptr<CBmp64k> m_offerCell;
    std::unique_ptr<CBmp64k> m_plainCell;
    std::array<std::unique_ptr<CBmp64k>, ShopPriceTags> m_ownTags;
    std::array<std::unique_ptr<CBmp64k>, ShopPriceTags> m_shopTags;
    std::unique_ptr<CBmp64k> m_infoBack;
    std::unique_ptr<CA16> m_money;
    std::unique_ptr<CBmp64k> m_stockBack;
    std::unique_ptr<CBmp64k> m_tableBack;
    std::unique_ptr<CBmp64k> m_backpackBack;
    // Up, up lit, down, down lit.
    std::array<std::unique_ptr<CBmp64k>, 4> m_stockArrows;
    // Left, right, left lit, right lit.
    std::array<std::unique_ptr<CBmp64k>, 4> m_backpackArrows;
    int m_hover = -1;
    std::vector<WORD> m_party;
    // The party members that entered the shop on the host.
    std::vector<WORD> m_entered;
    size_t m_partyIndex = 0;
    int m_shelf = 100;
    bool m_dropAllowed = true;
    bool m_active = false;
    CRedrawGate m_redraw;
    ShopDeal m_deal;
};

// The shop screen of the main window (null when it is not the shop).
CShopScreen* TheShopScreen();
// How the shop shows the conversation of its mission (the conversation window by default).
std::function<void(const std::string& talkName)>& ShopTalk();
// Installs the shop screen into the screen factory.
void InstallShop();
