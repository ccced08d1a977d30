/*
 * Runs a visit to the shop: it owns the art and sounds, lays out five child panels, borrows the
 * information window and sends the customer's requests to the host through the battle view. The
 * host's answers come back as item lists in messages, which are handed to the table, the stock or
 * the backpack, and the deal's figures are worked out again. Activate sets up the view, the party
 * and the art that the rest relies on, and Deactivate undoes it in an order that keeps the view
 * until the last request is sent. The frame message drives drawing, either whole or just the
 * shopkeeper's step.
 */
#include "campaign/shop/shopscreen.h"

#include <algorithm>
#include <string>

#include "battle/battleview.h"
#include "battle/clientitem.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "battle/infowindow.h"
#include "campaign/shop/shopitems.h"
#include "campaign/shop/shoppanels.h"
#include "campaign/state/campaign.h"
#include "campaign/state/partylist.h"
#include "campaign/talk/npctalk.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/texttable.h"
#include "frontend/screenfiles.h"
#include "frontend/screensound.h"
#include "net/msgtypes.h"
#include "platform/clock.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "shell/controls/tipspanel.h"
#include "shell/controls/uisound.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/screenfactory.h"
#include "shell/shellglobals.h"
#include "shell/stepareas.h"
#include "shell/toolkitmsg.h"

namespace {

const char* const kSoundFiles[CShopScreen::SoundCount] = {"SFX\\Town\\Shop\\nofit.wav",
                                                          "SFX\\Town\\Shop\\step1.wav",
                                                          "SFX\\Town\\Shop\\depart.wav",
                                                          "SFX\\Town\\buy.wav",
                                                          "SFX\\Town\\sell.wav",
                                                          "SFX\\Town\\Shop\\enter.wav",
                                                          "SFX\\Town\\Shop\\start.wav",
                                                          "SFX\\Town\\Shop\\Povorot1.wav",
                                                          "SFX\\Town\\Shop\\Povorot2.wav",
                                                          "SFX\\Town\\Shop\\InShop.wav",
                                                          "SFX\\Out.wav",
                                                          "SFX\\Undo.wav",
                                                          "SFX\\Put_On.wav",
                                                          "SFX\\Put_Off.wav",
                                                          "SFX\\Scroll.wav"};

constexpr RECT kStockRect = {0, 0, 164, 303};
// Relative to the screen, like its neighbours. It shares the columns 464 to 480 with the menu's
// rectangle, which DrawKeeperStep has to leave out.
constexpr RECT kKeeperRect = {164, 0, 480, 303};
constexpr RECT kMenuRect = {464, 0, 640, 238};
constexpr RECT kTableRect = {0, 303, 480, 390};
constexpr RECT kBackpackRect = {0, 390, 480, 480};
// The tips, inside the shopkeeper's panel.
constexpr RECT kTipsRect = {0, 162, 312, 298};
const char* const kFirstTip = "main\\text\\tips\\shop1.txt";
const char* const kSecondTip = "main\\text\\tips\\shop2.txt";
// The shopkeeper's greeting comes again after 30 to 60 quiet seconds.
constexpr DWORD kTalkPause = 30000;

// The shop's requests: the host's settlement codes, a sale first.
constexpr int kShopEnter = 50;
constexpr int kShopSell = 51;
constexpr int kShopBuy = 52;
constexpr int kShopCancel = 53;
constexpr int kShopLeave = 54;

// The right and bottom edges lie outside, so rectangles that share an edge never both match: x =
// 164 is no longer the stock, y = 390 is the backpack and not the table.
bool Inside(const RECT& r, LONG x, LONG y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

CMainWindow* Window() {
    return GetMainWindow();
}

// The item in the player's hand is kept by the main window, not by the shop; null means nothing is
// carried, or there is no window.
CClientItem* Carried() {
    CMainWindow* w = Window();
    return w ? static_cast<CClientItem*>(w->DragItem) : nullptr;
}

} // namespace

// The hook lives in a function's static, so it exists from the first call whatever the order of
// start-up, and the returned reference lets InstallShop or others fill it. It stays empty until
// then, so callers test it first.
std::function<void(const std::string&)>& ShopTalk() {
    static std::function<void(const std::string&)> talk;
    return talk;
}

CShopScreen* TheShopScreen() {
    CMainWindow* w = Window();
    return w ? dynamic_cast<CShopScreen*>(w->ShopScreen) : nullptr;
}

CShopScreen::CShopScreen(LONG id, const RECT& rect) : CPanel(id, rect) {
    CShopScreen::CreateChildren();
}

CShopScreen::~CShopScreen() {
    // FreeArt reaches into the child panels, so it runs here, before the base class is torn down.
    FreeArt();
    for (auto& s : m_sounds)
        StopUiSound(s);
}

void CShopScreen::CreateChildren() {
    // The stock pointer stands for all five panels: once it is set, another call makes no second
    // set.
    if (m_stock)
        return;
    m_stock = new CShopInventoryPanel(StockId, kStockRect, this);
    m_backpack = new CShopShelfPanel(BackpackId, kBackpackRect, this);
    m_table = new CShopTablePanel(TableId, kTableRect, this);
    m_keeper = new CShopkeeperPanel(KeeperId, kKeeperRect, this);
    m_menu = new CShopMenuPanel(MenuId, kMenuRect, this);
    for (CVisualObject* child :
         std::initializer_list<CVisualObject*>{m_stock, m_backpack, m_table, m_keeper, m_menu})
        AddChild(child);
}

void CShopScreen::LoadArt() {
    // Starts from nothing, so a repeated load leaves no old picture behind when a new one can't be
    // read.
    FreeArt();
    const std::string i = "graphics\\interface\\";
    m_emptyCell = ReadScreenPicture(i + "backinvg.bmp");
    m_offerCell = ReadScreenPicture(i + "backinvs.bmp");
    m_plainCell = ReadScreenPicture(i + "backinv.bmp");
    for (int t = 0; t < ShopPriceTags; ++t) {
        m_ownTags[size_t(t)] = ReadScreenPicture(i + "costm" + std::to_string(t + 1) + ".bmp");
        m_shopTags[size_t(t)] = ReadScreenPicture(i + "costs" + std::to_string(t + 1) + ".bmp");
    }
    m_infoBack = ReadScreenPicture(i + "HumanBackL.bmp");
    m_money = std::make_unique<CA16>();
    {
        CResFile file;
        std::string error;
        // The palette is built only after a successful read. A file that can't be opened or read
        // leaves m_money null, so whoever draws the money must test it.
        if (!file.Open((i + "money\\money.16a").c_str(), CFile::modeRead) ||
            !m_money->Read(file, &error))
            m_money.reset();
        else
            m_money->BuildPalette(16, CGamePalette::Opacity, FALSE);
    }
    m_stockBack = ReadScreenPicture(i + "ShopInv.bmp");
    m_tableBack = ReadScreenPicture(i + "ShopTable.bmp");
    m_backpackBack = ReadScreenPicture(i + "InvFrame.bmp");
    // Lit up, up, lit down, down.
    const char* const stock[4] = {"ShopArrow3.bmp", "ShopArrow1.bmp", "ShopArrow4.bmp",
                                  "ShopArrow2.bmp"};
    for (size_t a = 0; a < 4; ++a) {
        m_stockArrows[a] = ReadScreenPicture(i + stock[a]);
        m_backpackArrows[a] = ReadScreenPicture(i + "InvArrow" + std::to_string(a + 1) + ".bmp");
    }
    m_keeper->LoadArt();
    m_menu->LoadArt();
}

void CShopScreen::FreeArt() {
    m_emptyCell.reset();
    m_offerCell.reset();
    m_plainCell.reset();
    for (auto& t : m_ownTags)
        t.reset();
    for (auto& t : m_shopTags)
        t.reset();
    m_infoBack.reset();
    m_money.reset();
    m_stockBack.reset();
    m_tableBack.reset();
    m_backpackBack.reset();
    for (auto& a : m_stockArrows)
        a.reset();
    for (auto& a : m_backpackArrows)
        a.reset();
    if (m_keeper)
        m_keeper->FreeArt();
    if (m_menu)
        m_menu->FreeArt();
    for (CShopItemList* panel :
         {static_cast<CShopItemList*>(m_stock), static_cast<CShopItemList*>(m_table),
          static_cast<CShopItemList*>(m_backpack)})
        if (panel)
            panel->FreePictures();
}

const CBmp64k* CShopScreen::PriceTag(bool own, int tag) const {
    // Tag 0 is PriceTagOf's answer for an item without a price and gives no picture. A price of
    // 950 has tag 3, which is index 2 here and came from the file numbered 3.
    if (tag < 1 || tag > ShopPriceTags)
        return nullptr;
    return (own ? m_ownTags : m_shopTags)[size_t(tag - 1)].get();
}

const CBmp64k* CShopScreen::StockArrow(bool up, bool lit) const {
    return m_stockArrows[size_t((up ? 0 : 2) + (lit ? 1 : 0))].get();
}

const CBmp64k* CShopScreen::BackpackArrow(bool left, bool lit) const {
    // The order is left, right, lit left, lit right: lit right is 1 + 2 = 3, loaded from
    // InvArrow4.bmp.
    return m_backpackArrows[size_t((left ? 0 : 1) + (lit ? 2 : 0))].get();
}

// `kind` is the list under the pointer, while the item's own containerKind tells whose it is. An
// item of kind 6 (shelf 1) with a price may go to the table or to any shelf, but not to the
// backpack or onto the body. A customer's item without a price moves between backpack and body and
// is refused by the table and the shelves.
bool CShopScreen::DropAllowedHere(int kind, const CClientItem& item) const {
    const bool shopItem = IsShelfKind(item.containerKind);
    if (kind == ItemContainerBackpack || kind == ItemContainerWorn)
        return !shopItem;
    if (item.GetProperty(ItemPropertyPrice) <= 0)
        return false;
    if (IsShelfKind(kind))
        return shopItem;
    return kind == ShopKindTable;
}

void CShopScreen::PlaySound(Sound sound, bool restart) {
    // A sound that isn't loaded is passed over in silence, so callers needn't check.
    if (!m_sounds[sound])
        return;
    if (restart)
        RestartScreenSound(m_sounds[sound]);
    else
        PlayScreenSound(m_sounds[sound]);
}

bool CShopScreen::IsSoundPlaying(Sound sound) const {
    return m_sounds[sound] && m_sounds[sound]->IsPlaying();
}

CUnit* CShopScreen::Customer() const {
    // By id: a member that is gone from the view is no customer.
    if (!m_view || m_partyIndex >= m_party.size())
        return nullptr;
    return AsUnit(m_view->ObjectAt(m_party[m_partyIndex]));
}

bool CShopScreen::Fits(const CClientItem& item) const {
    const CUnit* unit = Customer();
    if (!unit)
        return false;
    const bool mage = (unit->unitFlags & UnitFlagMage) != 0;
    // An item with neither class bit fits everyone, and so does one with both. With only 0x04 set
    // it fits a mage alone. Without a customer nothing fits.
    return (item.flags & (mage ? ShopItemMages : ShopItemFighters)) != 0 ||
           !(item.flags & (ShopItemMages | ShopItemFighters));
}

void CShopScreen::ShowCantPut() {
    if (GameCursors[CursorCantPut])
        GameCursors[CursorCantPut]->Select();
}

void CShopScreen::ShowDragCursor() {
    if (CMainWindow* w = Window(); w && w->DragCursor)
        w->DragCursor->Select();
}

void CShopScreen::SetHoverOwner(int hover) {
    // Only a change of owner resets the buttons. A repeated call from the same panel must leave a
    // press under way alone, and a move to another panel must not leave a button lit.
    if (m_hover == hover)
        return;
    m_hover = hover;
    m_menu->ResetButtons();
}

void CShopScreen::SendWord(int type, WORD id) const {
    if (m_view)
        m_view->SendShopRequest(type, id);
}

void CShopScreen::Activate() {
    CMainWindow* w = Window();
    // Tooltips stay off until the panels, the party and the art are in place; they come back just
    // before the last redraw.
    MousePointer.SetTooltipsEnabled(false);
    m_menu->ResetButtons();
    LoadArt();
    for (size_t s = 0; s < SoundCount; ++s)
        LoadUiSound(m_sounds[s], kSoundFiles[s]);
    m_view = w ? dynamic_cast<CBattleView*>(w->BattleView) : nullptr;
    m_quickBar = nullptr;
    // Clears a panel left from before, since m_tips is about to be overwritten.
    DeleteTips();
    if (GameOptions.TipsMode) {
        std::string tip;
        ReadGameText(kFirstTip, &tip);
        m_tips = new CTipsPanel(TipsId, kTipsRect, tip.c_str());
        // The tips are a child of the shopkeeper's panel, so their rectangle is relative to it.
        // SetTips tells that panel what covers it, and DeleteTips must undo both.
        m_keeper->AddChild(m_tips);
        m_keeper->SetTips(m_tips);
    }
    m_secondTip = false;
    m_talkClock = GetTickCount();
    // Scales 15 random bits to 0 to 29999 and adds them to the pause: 16384 * 30000 / 32767 =
    // 15000, a wait of 45 seconds. The top value 32767 gives exactly 30000, which the remainder
    // turns to 0. The largest product, 983010000, still fits a DWORD.
    m_talkWait = kTalkPause + DWORD(std::rand() & 0x7FFF) * kTalkPause / 32767 % kTalkPause;

    // The information window shows the customer at the right.
    m_info = w ? w->InfoWindow : nullptr;
    // The window is only borrowed: its parent and rectangle are kept so that Deactivate can put it
    // back. It leaves the old parent before it joins this one.
    if (m_info) {
        m_infoParent = m_info->Parent();
        m_infoRect = m_info->Rect();
        if (m_infoParent)
            m_infoParent->RemoveChild(m_info);
        m_info->SetRect(InfoRect);
        AddChild(m_info);
    }

    // The party; the customer is the hero.
    m_party.clear();
    // Members are kept as ids rather than pointers, because a unit may vanish from the view during
    // the visit; Customer looks the id up each time.
    m_entered.clear();
    m_partyIndex = 0;
    if (m_view) {
        CPartyList party;
        party.Rebuild(*m_view);
        for (const std::vector<CUnit*>* units : {&party.heroes, &party.army})
            for (const CUnit* unit : *units)
                m_party.push_back(unit->id);
        // A negative answer from FindMainHero falls back to the first member. With an empty party
        // index 0 is out of range, and Customer gives null.
        m_partyIndex = size_t(std::max(party.FindMainHero(), 0));
    }
    m_stock->SetFirstVisible(0);
    // Shelves run from 0 to 3, so 100 matches none of them until one is chosen.
    m_shelf = 100;
    m_keeper->ResetAnimation();
    m_keeper->SelectShelf(0);
    m_stock->FreeStock();
    m_stock->ShowShelf(0);
    m_table->Clear();
    m_deal = ShopDeal();
    if (CUnit* customer = Customer()) {
        // Listed as entered without a request from here, so that returning to the hero later sends
        // no second entry.
        m_entered.push_back(customer->id);
        // The shell's entry request names the customer.
        if (m_view)
            m_view->shopObjectId = customer->id;
    }
    ChooseCustomer(m_partyIndex);

    LockBackBuffer();
    FillRect(0, 0, ScreenWidth, ScreenHeight, 0);
    UnlockBackBuffer();
    PresentScreen();
    CPanel::Activate();
    // From here on Draw, the frame message and arriving lists take effect; the redraw at the end
    // would do nothing without it.
    m_active = true;
    m_redraw.Invalidate();
    m_dropAllowed = false;
    if (GameCursors[CursorDefault])
        GameCursors[CursorDefault]->Select();
    PlaySound(Entry);
    if (m_sounds[Ambience] && !m_sounds[Ambience]->IsPlaying())
        m_sounds[Ambience]->Play(SoundSettings.SoundSfxPos, 0, 1, 128, 0);
    PlayGreeting();

    // One shop mission per visit: it is taken, and the shopkeeper tells of it at the shop's
    // first drawing, which comes after the host's answer to the entry.
    CCampaign& campaign = TheCampaign();
    m_missionTalk.clear();
    if (!campaign.shopMissions.empty() && SessionMode == SessionSinglePlayer) {
        // Mission 7 gives the talk name shop\npc31m7. Only the first of the list is taken and
        // erased, so the next one waits for another visit.
        const int n = campaign.shopMissions.front();
        m_missionTalk = "shop\\npc31m" + std::to_string(n);
        campaign.TakeMission(n);
        campaign.shopMissions.erase(campaign.shopMissions.begin());
    }
    MousePointer.SetTooltipsEnabled(true);
    Redraw();
}

void CShopScreen::Deactivate(UINT result) {
    // A screen that was never activated, or has left already, has nothing to undo here and goes
    // straight to the base class.
    if (!m_active) {
        CPanel::Deactivate(result);
        return;
    }
    m_active = false;
    m_missionTalk.clear();
    // The carried item goes back while the lists and the view still exist; both are dropped
    // further down.
    if (Carried())
        ReturnDragged();
    m_dropAllowed = false;
    for (auto& s : m_sounds)
        StopUiSound(s);
    m_table->StopSpeech();
    m_keeper->ResetAnimation();
    DeleteTips();
    // Gives the table its place among the children again, so that the next visit starts with the
    // usual layout.
    if (m_quickBar) {
        if (m_quickBar->Parent() == this)
            RemoveChild(m_quickBar);
        m_quickBar = nullptr;
        AddChild(m_table);
    }
    // Every other party member that came in leaves; the shell's leave names the hero.
    if (m_view)
        for (WORD id : m_entered)
            if (m_view->HeroUnit() == nullptr || id != m_view->HeroUnit()->id)
                SendWord(kShopLeave, id);
    // The reverse of the borrowing in Activate: out of this screen, back to the old rectangle,
    // then to the old parent if it had one.
    if (m_info) {
        RemoveChild(m_info);
        m_info->SetRect(m_infoRect);
        if (m_infoParent)
            m_infoParent->AddChild(m_info);
    }
    m_info = nullptr;
    m_infoParent = nullptr;
    FreeArt();
    m_stock->FreeStock();
    m_table->Clear();
    m_backpack->ShowUnit(nullptr);
    m_party.clear();
    m_view = nullptr;
    CPanel::Deactivate(result);
}

// Also runs for an index without a living member: the view's command is still cancelled, no unit
// is selected and the backpack panel is given null. It neither sends an entry request nor cancels
// a deal; callers see to both.
void CShopScreen::ChooseCustomer(size_t index) {
    m_partyIndex = index;
    CUnit* unit = Customer();
    if (m_view) {
        m_view->HandleMessage(MsgCancelCommand, 0, 0);
        if (unit) {
            unit->SetSelected(1);
            m_view->CountPlayerObjects();
            unit->unitFlags |= UnitFlagPortraitStale;
            unit->dirty = 1;
        }
    }
    m_backpack->ShowUnit(unit);
}

void CShopScreen::NextPartyMember() {
    if (m_party.size() < 2)
        return;
    CancelDeal();
    // The deal was cancelled above while m_partyIndex still named the old customer, whose id the
    // request carries. The remainder wraps the last member to the first: of three, 2 goes to (2 +
    // 1) % 3 = 0.
    const size_t next = (m_partyIndex + 1) % m_party.size();
    ChooseCustomer(next);
    // Each member enters once a visit. A second entry would be sent on every round through the
    // party without this search.
    if (CUnit* unit = Customer();
        unit && std::find(m_entered.begin(), m_entered.end(), unit->id) == m_entered.end()) {
        m_entered.push_back(unit->id);
        SendWord(kShopEnter, unit->id);
    }
}

void CShopScreen::PrevPartyMember() {
    if (m_party.size() < 2)
        return;
    CancelDeal();
    // The index is unsigned, so 0 - 1 would become a huge number; the first member wraps to the
    // last by a test instead.
    ChooseCustomer(m_partyIndex == 0 ? m_party.size() - 1 : m_partyIndex - 1);
    if (CUnit* unit = Customer();
        unit && std::find(m_entered.begin(), m_entered.end(), unit->id) == m_entered.end()) {
        m_entered.push_back(unit->id);
        SendWord(kShopEnter, unit->id);
    }
}

void CShopScreen::RecalcBalance() {
    const CPlayer* own = m_view ? m_view->OwnPlayer() : nullptr;
    // Holds borrowed pointers for the length of this call; the table keeps the items. Without a
    // player the money counts as 0.
    std::vector<const CClientItem*> table;
    for (const auto& item : m_table->TableItems())
        table.push_back(item.get());
    m_deal = ComputeDeal(own ? own->gold : 0, table);
}

bool CShopScreen::Buy() {
    RecalcBalance();
    if (m_deal.purchase == 0)
        return false;
    // The sale doesn't help to pay: money 100, purchase -120 and sale 50 would leave a balance of
    // 30, yet the shopkeeper shakes his head and nothing is sent.
    if (!m_deal.CanBuy()) {
        m_keeper->StartNo();
        PlaySound(Refusal);
        return false;
    }
    m_keeper->StartYes();
    // Only asks. The table is left as it is here, and changes when the host's lists arrive through
    // TakeList.
    if (CUnit* c = Customer())
        SendWord(kShopBuy, c->id);
    PlaySound(BuySound);
    return true;
}

// Needs no look at the money, since a sale only adds to it. False means that nothing on the table
// brings a price; the shopkeeper then doesn't stir.
bool CShopScreen::Sell() {
    RecalcBalance();
    if (m_deal.sale == 0)
        return false;
    m_keeper->StartYes();
    if (CUnit* c = Customer())
        SendWord(kShopSell, c->id);
    PlaySound(SellSound);
    return true;
}

void CShopScreen::CancelDeal() {
    // The hand is emptied before the request, so the item is back in a list when the host's answer
    // replaces them.
    if (Carried())
        ReturnDragged();
    if (CUnit* c = Customer())
        SendWord(kShopCancel, c->id);
}

void CShopScreen::Close() {
    // Puts the table back among the children before the deal is cancelled and the screen ends.
    if (m_quickBar) {
        HideQuickBar();
        if (m_view)
            m_view->HideBottomBar();
    }
    CancelDeal();
    // The switch in HandleMessage has no case for CMD_OK, so it passes on to CPanel.
    HandleMessage(CMD_OK, 0, 0);
}

void CShopScreen::ReturnDragged() {
    ::ReturnDraggedItem();
    // The permission belonged to the item just put back and must not serve the next one.
    m_dropAllowed = false;
    RefreshPanels();
}

// A list that has become shorter could leave its first visible place beyond the end, so every list
// is checked after a change.
void CShopScreen::RefreshPanels() {
    for (CShopItemList* panel :
         {static_cast<CShopItemList*>(m_stock), static_cast<CShopItemList*>(m_table),
          static_cast<CShopItemList*>(m_backpack)})
        panel->ClampFirstVisible();
}

// The list stays the sender's: its items are moved out, but the list itself isn't deleted. A null
// list is a message of its own kind, and a kind that is neither table nor shelf has its items
// dropped.
void CShopScreen::TakeList(int kind, CClientItems* list) {
    if (!list) {
        // The customer's own lists were replaced in its record.
        m_backpack->ShowUnit(Customer());
        if (CUnit* c = Customer()) {
            c->unitFlags |= UnitFlagPortraitStale;
            c->dirty = 1;
        }
    } else if (kind == ShopKindTable) {
        m_table->SetTable(std::move(*list));
    } else if (IsShelfKind(kind)) {
        // Every item came with its place in the host's list.
        int slots = 0;
        for (const auto& item : *list)
            slots = std::max(slots, item->shopSourceSlot + 1);
        // The places may have gaps, so the size is the highest place plus one: items at 0, 2 and 5
        // need 6 slots. It must be worked out before the list is moved away.
        m_stock->SetShelf(kind - ShopKindFirstShelf, std::move(*list), slots);
    }
    // A list that was moved from has no promised content; this makes it surely empty for the
    // sender.
    if (list)
        list->clear();
    RefreshPanels();
    RecalcBalance();
}

LRESULT CShopScreen::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Noted before the switch, so even the messages that return early below count towards the next
    // redraw.
    m_redraw.Note(message);
    CMainWindow* w = Window();
    switch (message) {
    case WM_DRAWFRAME:
        // At rest the shop draws when the shopkeeper steps, or when something came; under a
        // dialog or the documents it draws nothing and draws whole once they have gone.
        if (m_active && !(w && (w->ScreenFlags & (ScreenModal | ScreenDocuments)))) {
            const bool secondTip = m_secondTip;
            ShowSecondTip();
            // The new text needs a whole draw, since a shopkeeper's step draws only the places
            // where he or a shelf has changed.
            if (m_secondTip != secondTip)
                m_redraw.Invalidate();
            RecalcBalance();
            // `clocks` is set before Take runs, so it tells why this draw is due as things stood
            // before Take. If only the shopkeeper's clock called, his step is enough; anything
            // else draws the whole shop.
            if (const bool clocks = m_redraw.OnlyClocksDue(); m_redraw.Take(GetTickCount())) {
                if (clocks)
                    DrawKeeperStep();
                else
                    Redraw();
                // Asked after the drawing, which may have taken a step and so moved the next one
                // on.
                m_redraw.DueAt(m_keeper->NextStepAt());
            }
            TellMission();
        } else {
            m_redraw.Invalidate();
        }
        break;
    case MsgItemListArrived:
        // Outside a visit the list is left untouched, as there is no party or view to match it
        // with, but the message still counts as handled.
        if (m_active)
            TakeList(static_cast<int>(wParam), reinterpret_cast<CClientItems*>(lParam));
        return 1;
    case MsgLeftArrow:
        PrevPartyMember();
        return 1;
    case MsgRightArrow:
        NextPartyMember();
        return 1;
    case MsgItemsChanged:
        RefreshPanels();
        RecalcBalance();
        return 1;
    case MsgToggleBottomBar:
        // The battle view has attached or taken the bar already: the table follows it.
        if (w && w->QuickItemBar && w->QuickItemBar->Parent() == this)
            ShowQuickBar();
        else
            HideQuickBar();
        return 1;
    case CMD_CLOSETIPS:
        DeleteTips();
        return 1;
    default:
        break;
    }
    return CPanel::HandleMessage(message, wParam, lParam);
}

void CShopScreen::TellMission() {
    if (m_missionTalk.empty())
        return;
    // The name is taken out and the member cleared before the talk starts, so a frame message that
    // arrives while the talk runs finds nothing to tell again.
    const std::string talk = std::move(m_missionTalk);
    m_missionTalk.clear();
    if (ShopTalk())
        ShopTalk()(talk);
}

void CShopScreen::DrawKeeperStep() {
    // Within the shopkeeper's panel, without its edge under the menu (the menu lies over it and
    // nothing of the shopkeeper moves there): the places the step changed, drawn by the panel
    // clipped to each and presented.
    CRect bound = m_keeper->ScreenRect();
    // With the screen's left edge at 0 the panel reaches 480 and the bound ends at 464, where the
    // menu begins.
    bound.right = std::min(bound.right, ScreenRect().left + kMenuRect.left);
    // The step comes first, because the changed places are found by comparing the new state with
    // what was last drawn. Paint takes no step itself, so all the places show the same frame.
    m_keeper->StepIfDue();
    CStepAreas step;
    m_keeper->AddChangedAreas(step, bound);
    step.DrawAndPresent([this] {
        LockBackBuffer();
        m_keeper->Paint();
        UnlockBackBuffer();
    });
}

void CShopScreen::Draw() {
    if (!m_active || TestFlags(VoHidden))
        return;
    ShowSecondTip();
    const CRect s = ScreenRect();
    LockBackBuffer();
    // The band under the shop's own pictures.
    FillRect(s.left, s.top + 388, s.right, s.bottom, 0);
    // Goes under the children: the borrowed information window is one of them and is drawn over
    // this by CPanel::Draw.
    if (m_infoBack)
        m_infoBack->DrawOwn(s.left + 464, s.top + 238, 0, 0, FALSE);
    CPanel::Draw();
    UnlockBackBuffer();
}

LRESULT CShopScreen::OnMouseMove(WPARAM, LONG x, LONG y) {
    const CRect s = ScreenRect();
    const LONG rx = x - s.left, ry = y - s.top;
    const bool onBackpack = Inside(kBackpackRect, rx, ry);
    const bool onInfo = Inside(InfoRect, rx, ry);
    const bool onStock = Inside(kStockRect, rx, ry);
    const bool onTable = Inside(kTableRect, rx, ry);
    if (const CClientItem* item = Carried()) {
        const int kind = item->containerKind;
        // The tests can only take the permission away; nothing here grants it. When none applies,
        // m_dropAllowed and the cursor stay as they were.
        bool refuse = false;
        if ((onBackpack || onInfo) && IsShelfKind(kind))
            refuse = true; // a shop item reaches the customer only through the table
        else if (onStock && kind <= ItemContainerBackpack)
            refuse = true; // the customer's items reach the shop only through the table
        else if (!onBackpack && !onTable && !onStock && !onInfo)
            refuse = true;
        else if (!onBackpack && item->GetProperty(ItemPropertyPrice) <= 0)
            refuse = true; // no price: only within the customer's own lists
        if (refuse) {
            m_dropAllowed = false;
            ShowCantPut();
        }
    }
    if (onInfo)
        SetHoverOwner(HoverInfo);
    return 0;
}

LRESULT CShopScreen::OnLButtonUp(WPARAM keys, LONG x, LONG y) {
    // An item released over the quick-item bar goes back where it came from.
    if (Carried() && m_quickBar && m_quickBar->ScreenRect().PtInRect(POINT{x, y})) {
        ReturnDragged();
        return 1;
    }
    return CPanel::OnLButtonUp(keys, x, y);
}

void CShopScreen::ShowQuickBar() {
    CMainWindow* w = Window();
    if (m_quickBar || !w || !w->QuickItemBar)
        return;
    // The bar takes the table's place on the screen. The table is only detached, not deleted, so
    // its items still count in the deal and m_table stays valid.
    m_quickBar = w->QuickItemBar;
    if (m_table->Parent() == this)
        RemoveChild(m_table);
}

void CShopScreen::HideQuickBar() {
    if (!m_quickBar)
        return;
    m_quickBar = nullptr;
    // The test keeps the table from being added twice when it is a child already.
    if (m_table->Parent() != this)
        AddChild(m_table);
}

void CShopScreen::DeleteTips() {
    if (!m_tips)
        return;
    CTipsPanel* tips = m_tips;
    // The member and the shopkeeper's panel forget the tips before they are deleted, so neither is
    // left with a dangling pointer.
    m_tips = nullptr;
    if (m_keeper)
        m_keeper->SetTips(nullptr);
    if (tips->Parent())
        tips->Parent()->RemoveChild(tips);
    delete tips;
}

void CShopScreen::ShowSecondTip() {
    // The text changes once a visit, with the first item on the table. Both the frame message and
    // Draw call this, and m_secondTip makes the later calls do nothing.
    if (!m_tips || m_secondTip || m_table->TableItems().empty())
        return;
    std::string tip;
    ReadGameText(kSecondTip, &tip);
    m_tips->SetText(tip.c_str());
    m_secondTip = true;
}

void CShopScreen::PlayGreeting() {
    const auto& greeting = m_sounds[Greeting];
    if (greeting && !greeting->IsPlaying())
        greeting->Play(SoundSettings.SoundSpeechPos, 0, 0, 128, 0);
}

void CShopScreen::ShowIdleLine() {
    const unsigned flags = m_keeper->AnimationFlags();
    if (flags & CShopkeeperPanel::Turning) {
        // The turn's sounds hang on exact counter values: 1 starts it, 10, 14, 18 and 22 are
        // footsteps, 24 ends it. A second call at the same count would ask for the sound again,
        // and a skipped count would lose it.
        const int c = m_keeper->Counter();
        if (c == 1)
            PlaySound(TurnStart);
        else if (c == 10 || c == 14 || c == 18 || c == 22)
            PlaySound(Step);
        else if (c == 24)
            PlaySound(TurnEnd);
        return;
    }
    if (flags & (CShopkeeperPanel::Nodding | CShopkeeperPanel::Shaking))
        return;
    const DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps to 0. The wait compared here
    // was drawn by the call before: 40 seconds after the last greeting, about one draw in three is
    // short enough.
    if (now - m_talkClock > m_talkWait && !m_table->SpeechPlaying()) {
        PlayGreeting();
        m_talkClock = now;
    }
    // Drawn anew at every step.
    m_talkWait = kTalkPause + DWORD(std::rand() & 0x7FFF) * kTalkPause / 32767 % kTalkPause;
}

LRESULT CShopScreen::OnKeyDown(WPARAM key) {
    // Return is taken and does nothing, so it goes no further as a key.
    if (key == VK_RETURN)
        return 1;
    if (key == VK_ESCAPE) {
        if (Carried())
            ReturnDragged();
        Close();
        // An exact comparison: if any other screen flag is set beside the shop's, the town isn't
        // asked for. The command is posted, so it is handled after this call has returned.
        if (CMainWindow* w = Window(); w && w->ScreenFlags == ScreenShop)
            w->PostMessage(CommandTown, 0, 0);
        return 1;
    }
    return 0;
}

void InstallShop() {
    // A talk function set earlier is kept; this one is only the default.
    if (!ShopTalk())
        ShopTalk() = [](const std::string& talkName) {
            CMainWindow* w = Window();
            ShowNpcTalk(w ? dynamic_cast<CBattleView*>(w->BattleView) : nullptr, talkName.c_str());
        };
    CAppServices& services = AppServices();
    // Copied and captured by value, since the lambda outlives this call. The earlier installer
    // runs first, so the shop's entry set after it is the one that stays.
    auto before = services.installScreens;
    services.installScreens = [before](CScreenFactory& factory) {
        if (before)
            before(factory);
        factory.shop = [](LONG id, const RECT& rect) -> CPanel* {
            return new CShopScreen(id, rect);
        };
    };
}
