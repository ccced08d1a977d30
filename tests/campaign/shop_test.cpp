// The shop screen with the game's own host in this process, on the sample campaign: opened by
// the game command 1066 it enters the campaign's shop on the host and shows the four shelves
// the host sends; items laid on the table reach the host's basket with one move each, and buy,
// sell and cancel settle as the host does, the screen's money and lists following only the
// host's answers. A client that sends moves and requests it has no right to changes nothing.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "battle/infowindow.h"
#include "battle/quickitembar.h"
#include "campaign/commands/campaigncommands.h"
#include "campaign/documents/documents.h"
#include "campaign/shop/shopitems.h"
#include "campaign/shop/shoppanels.h"
#include "campaign/shop/shopscreen.h"
#include "campaign/state/campaign.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "foundation/sound/sound.h"
#include "foundation/text/texttable.h"
#include "frontend/frontendcommands.h"
#include "host/gameserver.h"
#include "net/netmsg.h"
#include "platform/audio_null.h"
#include "platform/clock.h"
#include "platform/ddraw.h"
#include "shell/controls/textbox.h"
#include "shell/controls/tipspanel.h"
#include "shell/shellglobals.h"
#include "shell/toolkitmsg.h"
#include "tests/frontend/hostsession.h"
#include "tests/support/backbufferwatch.h"
#include "tests/support/goldenpicture.h"
#include "world/lists/itemlist.h"
#include "world/npcs/talktext.h"
#include "world/objects/building.h"
#include "world/objects/item.h"
#include "world/objects/itemmaking.h"
#include "world/objects/multishop.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

using namespace frontend_test;

namespace {

// What a list holds: (item code, count) in order.
using Contents = std::vector<std::pair<int, int>>;

Contents Of(const CClientItems& items) {
    Contents c;
    for (const auto& item : items)
        if (item->type != ItemCodeMoney)
            c.emplace_back(item->type, item->count);
    return c;
}

Contents Of(ItemList& list) {
    Contents c;
    for (Item* item = list.Head(); item; item = list.NextAfter(item))
        c.emplace_back(item->typeId, item->count);
    return c;
}

class ShopHost : public HostSession {
protected:
    void SetUp() override {
        // The host seeds its random numbers, and so the shop's stock, from the calendar: one
        // fixed second gives every run the same shelves.
        platform::SetCalendarSource([] { return LONGLONG{1'800'000'000}; });
        HostSession::SetUp();
        AppServices().currentMission = [] { return 1; };
        MountArchive("main.res");
        LoadItemNames();
        m_commands = AppServices().gameCommands;
        AppServices().gameCommands = RunFrontEndCommand;
        InstallCampaignCommands();
        adjustFactory = [](CScreenFactory& f) {
            f.shop = [](LONG id, const RECT& rect) -> CPanel* { return new CShopScreen(id, rect); };
            f.infoWindow = [](LONG id, const RECT& r) -> CPanel* { return new CInfoWindow(id, r); };
            f.quickItemBar = [](LONG id, const RECT& r) -> CPanel* {
                return new CQuickItemBar(id, r);
            };
        };
    }
    void TearDown() override {
        FreeInterfaceArt();
        AppServices().gameCommands = m_commands;
        ItemNames.clear();
        AppServices().currentMission = nullptr;
        HostSession::TearDown();
        platform::SetCalendarSource(nullptr);
    }
    CGameServer& Host() { return static_cast<CGameServerHost*>(WorldHost)->Server(); }
    Player& HostPlayer() {
        Player* p =
            Host().GetWorld().Players().FindById(static_cast<WORD>(testView().OwnPlayerIndex()));
        EXPECT_NE(p, nullptr);
        return *p;
    }
    Unit& HostHero() { return *HostPlayer().hero.Get(); }
    CMultiShopInstance* Customer() {
        return Host().CampaignShop()->Trade().FindInstance(HostHero());
    }
    void Exchange() {
        for (int i = 0; i < 2; ++i) {
            WorldHost->ProcessAndFlush();
            WorldHost->Tick();
            testView().HandleServerMessages(0);
        }
    }
    // The campaign's battle started, then the party in the town opens the shop.
    void OpenShop(LONG money) {
        OpenWithView("-nameBob", false, format);
        // The interface art the game loads with the display (the information window's frame,
        // the body under a hero's portrait), in this display's layout.
        if (withArt)
            LoadInterfaceArt();
        window->StartFromCommandLine();
        AppServices().heroFromCommandLine();
        ASSERT_TRUE(testView().ConnectToServer());
        ASSERT_TRUE(AppServices().waitForServer());
        ASSERT_EQ(window->StartBattle(0), 1);
        ASSERT_NE(testView().HeroUnit(), nullptr);
        HostPlayer().money = money;
        HostPlayer().AddMoney(0, 0);
        Exchange();
        window->ScreenFlags = 0;
        Send(1066);
        shop = TheShopScreen();
        ASSERT_NE(shop, nullptr);
        ASSERT_TRUE(shop->IsShown());
        Exchange();
        ASSERT_NE(Customer(), nullptr) << "the hero entered the host's shop";
    }
    // Whether OpenShop loads the interface art, as the drawing tests do.
    bool withArt = false;
    // The shelf's first place that holds an item of a price the money pays.
    int Affordable(int shelf, LONG money) {
        const CClientItems& items = shop->Stock()->ShelfItems(shelf);
        for (size_t i = 0; i < items.size(); ++i) {
            const LONG price = items[i]->GetProperty(ItemPropertyPrice);
            if (items[i]->count > 0 && price > 0 && price <= money)
                return int(i);
        }
        return -1;
    }
    // Lays one item of the shelf's place on the table, as a drag from the stock would.
    void ToTable(int shelf, int index) {
        shop->Stock()->ShowShelf(shelf);
        ASSERT_NE(shop->Stock()->BeginDrag(index, 1), nullptr);
        shop->Table()->Drop(-1);
    }
    CShopScreen* shop = nullptr;
    bool format = false;

private:
    std::function<void(UINT, WPARAM, LPARAM)> m_commands;
};

} // namespace

// Entering: the host's four pages reach the four shelves, each (named) item on the shelf the
// client's rule gives it (armour of every kind on the first, as the host files it), each with
// its place in the host's page even where an unnamed item before it was left out; the shelf is
// in the shop's order.
TEST_F(ShopHost, TheHostsPagesFillTheShelvesTheRuleNames) {
    OpenShop(0);
    CMultiShopInstance& in = *Customer();
    for (int shelf = 0; shelf < ShopShelves; ++shelf) {
        const CClientItems& items = shop->Stock()->ShelfItems(shelf);
        // The client leaves out items its name table does not know.
        int named = 0;
        for (int s = 0; s < in.Shelf(shelf + 1).SlotCount(); ++s)
            named += ItemNames.count(in.Shelf(shelf + 1).SlotAt(s)->typeId) > 0;
        EXPECT_EQ(int(items.size()), named) << shelf;
        for (const auto& item : items) {
            EXPECT_EQ(ShopShelfOf(*item), shelf) << item->Describe();
            EXPECT_EQ(item->containerKind, ShopKindFirstShelf + shelf);
            const Item* host = in.Shelf(shelf + 1).SlotAt(item->shopSourceSlot);
            ASSERT_NE(host, nullptr);
            EXPECT_EQ(host->typeId, item->type) << "the host's place is kept";
        }
        for (size_t i = 1; i < items.size(); ++i)
            EXPECT_FALSE(ShopItemBefore(*items[i], *items[i - 1])) << shelf << " " << i;
    }
    EXPECT_FALSE(shop->Stock()->ShelfItems(0).empty());
    EXPECT_FALSE(shop->Stock()->ShelfItems(1).empty());
}

// Buy: a weapon laid on the table reaches the host's basket with one move; the purchase is
// its price; the host takes the money and gives the weapon; the screen shows the host's money
// and an empty table only after the host's answer.
TEST_F(ShopHost, ABuyMovesTheItemAndTheMoneyOnTheHost) {
    const LONG money = 100000;
    OpenShop(money);
    const int index = Affordable(1, money);
    ASSERT_GE(index, 0);
    const WORD code = shop->Stock()->ShelfItems(1)[size_t(index)]->type;
    const LONG price = shop->Stock()->ShelfItems(1)[size_t(index)]->GetProperty(ItemPropertyPrice);
    ToTable(1, index);
    Exchange();
    EXPECT_EQ(Of(Customer()->Basket()), (Contents{{code, 1}}));
    shop->RecalcBalance();
    EXPECT_EQ(shop->Deal().purchase, -price);
    EXPECT_EQ(shop->Deal().balance, money - price);
    const Contents bagBefore = Of(*HostHero().bag);

    ASSERT_TRUE(shop->Buy());
    EXPECT_EQ(testView().OwnPlayer()->gold, money) << "nothing changes before the host answers";
    EXPECT_EQ(shop->Table()->TableItems().size(), 1u);
    Exchange();
    EXPECT_EQ(HostPlayer().money, money - price);
    EXPECT_EQ(testView().OwnPlayer()->gold, money - price);
    EXPECT_TRUE(Customer()->Basket().IsEmpty());
    EXPECT_TRUE(shop->Table()->TableItems().empty());
    EXPECT_EQ(Of(*HostHero().bag).size(), bagBefore.size() + 1);
    EXPECT_EQ(Of(testView().HeroUnit()->items), Of(*HostHero().bag));
}

// A purchase the money does not pay for is refused by the screen (nothing sent) and, sent all
// the same, by the host: nothing changes on either side.
TEST_F(ShopHost, APurchaseBeyondTheMoneyChangesNothing) {
    OpenShop(1);
    int index = -1;
    const CClientItems& weapons = shop->Stock()->ShelfItems(1);
    for (size_t i = 0; i < weapons.size() && index < 0; ++i)
        if (weapons[i]->GetProperty(ItemPropertyPrice) > 1)
            index = int(i);
    ASSERT_GE(index, 0);
    ToTable(1, index);
    Exchange();
    const Contents basket = Of(Customer()->Basket());
    const Contents bag = Of(*HostHero().bag);
    EXPECT_FALSE(shop->Buy());
    EXPECT_EQ(shop->Keeper()->AnimationFlags() & CShopkeeperPanel::Shaking,
              unsigned(CShopkeeperPanel::Shaking));
    // The crafted request.
    testView().SendShopRequest(52, testView().HeroUnit()->id);
    Exchange();
    EXPECT_EQ(HostPlayer().money, 1);
    EXPECT_EQ(Of(Customer()->Basket()), basket);
    EXPECT_EQ(Of(*HostHero().bag), bag);
}

// Sell: the customer's item on the table shows the host's price (half, the larger half, of
// the whole stack's price) and the host pays exactly that; cancel gives the rest back.
TEST_F(ShopHost, SellPaysWhatTheScreenShowsAndCancelGivesBack) {
    const LONG money = 100000;
    OpenShop(money);
    // Buy two things first, so the hero has goods of his own.
    const int weapon = Affordable(1, money / 4);
    const int armour = Affordable(0, money / 4);
    ASSERT_GE(weapon, 0);
    ASSERT_GE(armour, 0);
    ToTable(1, weapon);
    ToTable(0, armour);
    Exchange();
    ASSERT_TRUE(shop->Buy());
    Exchange();
    ASSERT_TRUE(shop->Table()->TableItems().empty());
    const LONG afterBuy = HostPlayer().money;
    CClientItems& pack = testView().HeroUnit()->items;
    // The bought weapon, the last but the money.
    int own = -1;
    for (size_t i = 0; i < pack.size(); ++i)
        if (pack[i]->type != ItemCodeMoney && pack[i]->GetProperty(ItemPropertyPrice) > 0)
            own = int(i);
    ASSERT_GE(own, 0);
    const LONG price = pack[size_t(own)]->GetProperty(ItemPropertyPrice);
    ASSERT_NE(shop->Backpack()->BeginDrag(own, 1), nullptr);
    shop->Table()->Drop(-1);
    Exchange();
    ASSERT_EQ(Customer()->Basket().Head() ? Customer()->Basket().Head()->Owner() : nullptr,
              &HostPlayer());
    shop->RecalcBalance();
    EXPECT_EQ(shop->Deal().sale, (price + 1) / 2);
    const LONG shown = shop->Deal().sale;
    ASSERT_TRUE(shop->Sell());
    Exchange();
    EXPECT_EQ(HostPlayer().money, afterBuy + shown) << "one rounding on both sides";
    EXPECT_EQ(testView().OwnPlayer()->gold, afterBuy + shown);
    EXPECT_TRUE(shop->Table()->TableItems().empty());

    // Cancel: one of the shop's and one of the hero's on the table, both go back.
    const Contents bag = Of(*HostHero().bag);
    const int more = Affordable(1, money);
    ToTable(1, more);
    int mine = -1;
    for (size_t i = 0; i < pack.size(); ++i)
        if (pack[i]->type != ItemCodeMoney && pack[i]->GetProperty(ItemPropertyPrice) > 0)
            mine = int(i);
    ASSERT_GE(mine, 0);
    ASSERT_NE(shop->Backpack()->BeginDrag(mine, 1), nullptr);
    shop->Table()->Drop(-1);
    Exchange();
    EXPECT_EQ(Of(Customer()->Basket()).size(), 2u);
    shop->CancelDeal();
    Exchange();
    EXPECT_TRUE(Customer()->Basket().IsEmpty());
    EXPECT_TRUE(shop->Table()->TableItems().empty());
    EXPECT_EQ(Of(*HostHero().bag), bag);
    EXPECT_EQ(Of(pack), bag);
    EXPECT_EQ(HostPlayer().money, afterBuy + shown);
}

// A crafted client: counts it has not got, places that hold nothing, its own items straight
// onto a shelf, the shop's items straight into its pack, another unit's requests. The host
// changes nothing.
TEST_F(ShopHost, ACraftedClientIsRefusedWithNothingChanged) {
    OpenShop(500);
    CMultiShopInstance& in = *Customer();
    const WORD hero = testView().HeroUnit()->id;
    auto shelfCounts = [&] {
        std::vector<int> counts;
        for (int page = 1; page <= 4; ++page)
            for (int s = 0; s < in.Shelf(page).SlotCount(); ++s)
                counts.push_back(in.Shelf(page).SlotAt(s)->count);
        return counts;
    };
    const std::vector<int> shelves = shelfCounts();
    const Contents bag = Of(*HostHero().bag);
    const int slot0 = in.Shelf(2).SlotAt(0)->count;
    struct Move {
        int from, index, to, position, count;
    };
    const Move moves[] = {
        {6, 0, 4, 0, slot0 + 1}, // more than the place holds
        {6, 0, 4, 0, 0},         // none
        {6, 9999, 4, 0, 1},      // a place that is not there
        {6, 0, 2, 0, 1},         // the shop's item straight into the pack
        {2, 0, 5, 0, 1},         // the hero's item straight onto a shelf
        {4, 0, 2, 0, 1},         // from an empty table
        {9, 0, 4, 0, 1},         // no such list
        {6, 0, 4, -1, 1},        // a table place below 0
    };
    for (const Move& m : moves) {
        testView().SendBlock34(m.from, m.index, m.to, m.position, m.count);
        Exchange();
        EXPECT_TRUE(in.Basket().IsEmpty()) << m.from << "->" << m.to;
        EXPECT_EQ(shelfCounts(), shelves) << m.from << "->" << m.to;
        EXPECT_EQ(Of(*HostHero().bag), bag) << m.from << "->" << m.to;
    }
    // Sell and buy with nothing on the table, and for a unit that is not the sender's.
    for (const int type : {51, 52, 53})
        for (const WORD id : {hero, WORD(1)}) {
            testView().SendShopRequest(type, id);
            Exchange();
        }
    EXPECT_EQ(HostPlayer().money, 500);
    EXPECT_EQ(testView().OwnPlayer()->gold, 500);
    EXPECT_EQ(shelfCounts(), shelves);
    EXPECT_EQ(Of(*HostHero().bag), bag);
}

// A list of a kind that is no shop list (the host's or a bad one) goes nowhere: no shelf and
// no table changes, and its items are let go.
TEST_F(ShopHost, AListOfAnotherKindIndexesNoShelf) {
    OpenShop(0);
    std::vector<size_t> before;
    for (int s = 0; s < ShopShelves; ++s)
        before.push_back(shop->Stock()->ShelfItems(s).size());
    for (const int kind : {-1, 0, 3, 9, 200}) {
        CClientItems list;
        list.push_back(std::make_unique<CClientItem>());
        list.back()->type = 0x0E01;
        shop->HandleMessage(MsgItemListArrived, WPARAM(kind), LPARAM(&list));
        EXPECT_TRUE(list.empty()) << kind;
        for (int s = 0; s < ShopShelves; ++s)
            EXPECT_EQ(shop->Stock()->ShelfItems(s).size(), before[size_t(s)]) << kind;
        EXPECT_TRUE(shop->Table()->TableItems().empty()) << kind;
    }
}

// The leave button: the shop's screen ends, the host's customer leaves and the town is asked
// for; Escape does the same.
TEST_F(ShopHost, LeavingEndsTheVisitOnTheHost) {
    OpenShop(0);
    const CRect s = shop->ScreenRect();
    const POINT leave{s.left + 554, s.top + 170};
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(leave.x, leave.y));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(leave.x, leave.y));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(leave.x, leave.y));
    bool town = false;
    for (int round = 0; round < 4; ++round)
        for (const Seen& posted : TakePosted()) {
            town |= posted.message == CommandTown;
            Send(posted.message, posted.wParam, posted.lParam);
        }
    EXPECT_TRUE(town);
    EXPECT_FALSE(shop->IsShown());
    Exchange();
    EXPECT_EQ(Customer(), nullptr);
}

// A shop building on the battle map, in a game this machine hosts and plays: the hero sent into
// it (the town cursor's order) walks to its door, the host opens the shop on the player's
// screen, and the screen's entry makes the hero a customer of that building's own trade, whose
// shelves the screen shows.
TEST_F(ShopHost, AShopBuildingInABattleOpensTheShopOnTheHostsSignal) {
    OpenWithView("-nameBob", false, format);
    window->StartFromCommandLine();
    AppServices().heroFromCommandLine();
    ASSERT_TRUE(testView().ConnectToServer());
    ASSERT_TRUE(AppServices().waitForServer());
    ASSERT_EQ(window->StartBattle(0), 1);
    ASSERT_NE(testView().HeroUnit(), nullptr);
    const int mode = SessionMode;
    SessionMode = SessionHostAndPlay;
    // A map of the network game: every shop building keeps its own trade.
    Host().campaignShop = 0;
    World& world = Host().GetWorld();
    const CLocation& at = HostHero().location;
    auto made =
        std::make_unique<Shop>(world, BYTE(34), CLocation(at.X() + 4, at.Y() - 1, at.Map()));
    Shop* building = made.get();
    const WORD id = world.Buildings().AddWithNewId(std::move(made));
    ASSERT_NE(id, 0);
    Exchange();

    // The hero is the one selected, and the order goes to him.
    CGameObject* hero = testView().HeroUnit();
    testView().HandleMessage(MsgCancelCommand, 0, 0);
    hero->SetSelected(1);
    testView().CountPlayerObjects();
    testView().SendOrder36(id);
    bool opened = false;
    for (int round = 0; round < 200 && !opened; ++round) {
        Exchange();
        for (const Seen& posted : TakePosted())
            Send(posted.message, posted.wParam, posted.lParam);
        opened = (window->ScreenFlags & ScreenShop) != 0;
    }
    ASSERT_TRUE(opened) << "the host's signal opened the shop over the battle";
    EXPECT_EQ(window->ScreenFlags, ScreenBattle | ScreenShop);
    shop = TheShopScreen();
    ASSERT_NE(shop, nullptr);
    EXPECT_TRUE(shop->IsShown());
    Exchange();
    CMultiShopInstance* in = building->Trade().FindInstance(HostHero());
    ASSERT_NE(in, nullptr) << "the hero is a customer of the building's shop";
    size_t shown = 0;
    for (int s = 0; s < ShopShelves; ++s)
        shown += shop->Stock()->ShelfItems(s).size();
    int stock = 0;
    for (int page = 1; page <= kShopPages; ++page)
        stock += in->Shelf(page).SlotCount();
    EXPECT_GT(stock, 0) << "the building's shelves were filled";
    EXPECT_GT(shown, 0u) << "the screen shows the building's shelves";

    // Leaving ends the visit on the host and gives the battle back.
    Send(WM_KEYDOWN, VK_ESCAPE);
    for (int round = 0; round < 4; ++round)
        for (const Seen& posted : TakePosted())
            Send(posted.message, posted.wParam, posted.lParam);
    EXPECT_FALSE(shop->IsShown());
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    Exchange();
    EXPECT_EQ(building->Trade().FindInstance(HostHero()), nullptr);
    SessionMode = mode;
}

namespace {

// A shop item of the code with its price (and flags).
std::unique_ptr<CClientItem> Ware(WORD code, LONG price, LONG count = 1, BYTE flags = 0x06) {
    auto item = std::make_unique<CClientItem>();
    item->type = code;
    item->count = count;
    item->flags = flags;
    item->properties = {1, BYTE(price), BYTE(price >> 8), BYTE(price >> 16), BYTE(price >> 24)};
    item->propertyCount = 1;
    item->propertyBytes = 5;
    return item;
}

class ShopPicture : public ShopHost {
protected:
    void SetUp() override {
        ShopHost::SetUp();
        MountArchive("movies.res");
        withArt = true;
        Font1 = Font2 = nullptr;
        LoadFonts();
        m_tips = GameOptions.TipsMode;
        GameOptions.TipsMode = 0;
    }
    void TearDown() override {
        GameOptions.TipsMode = m_tips;
        platform::SetClockSource({});
        FreeFonts();
        Font1 = Font2 = font.get();
        ShopHost::TearDown();
    }
    // The stocked shop with the tips on, on the test's clock at `now`, the second shelf chosen by
    // a click at `at`.
    void ChooseTheSecondShelfWithTips(DWORD& now, LPARAM* at) {
        platform::SetClockSource([&now] { return now; });
        GameOptions.TipsMode = 1;
        OpenShop(100);
        window->WindowActive = 1;
        Stock();
        const CRect o = shop->ScreenRect();
        const RECT place = CShopkeeperPanel::ShelfPlaces[1];
        *at = MAKELPARAM(o.left + (place.left + place.right) / 2,
                         o.top + (place.top + place.bottom) / 2);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, *at);
        Send(WM_LBUTTONUP, 0, *at);
        ASSERT_EQ(shop->Shelf(), 1);
        ASSERT_NE(shop->Tips(), nullptr);
    }
    // The shop with a stock of the sample's named items on every shelf and a deal on the
    // table: a sword to buy, a cap of the hero's to sell.
    void Stock() {
        std::array<CClientItems, 4> shelves;
        for (const WORD code : {0x5206, 0x8202, 0x1606, 0x8607, 0x880A, 0x890F, 0x1808})
            shelves[0].push_back(Ware(code, code % 900 + 20));
        for (const WORD code : {0x8102, 0x9123, 0x7124, 0x7107, 0x5128, 0x810A, 0x5109})
            shelves[1].push_back(Ware(code, code % 1700 + 60, 1, code == 0x5128 ? 0x04 : 0x02));
        shelves[1][2]->count = 0; // sold out: an empty place
        for (const WORD code : {0xD128, 0x9124, 0x8204})
            shelves[2].push_back(Ware(code, 25000 + code % 7000, 1, 0x22));
        for (const WORD code : {0x0E01, 0x0E02, 0x0E05, 0x0E0F, 0x0E14, 0x0E19})
            shelves[3].push_back(Ware(code, 3 + code % 40, 12));
        for (int s = 0; s < 4; ++s) {
            for (size_t i = 0; i < shelves[size_t(s)].size(); ++i)
                shelves[size_t(s)][i]->shopSourceSlot = int(i);
            shop->HandleMessage(MsgItemListArrived, WPARAM(ShopKindFirstShelf + s),
                                LPARAM(&shelves[size_t(s)]));
        }
        CClientItems table;
        table.push_back(Ware(0x810C, 840));
        table.push_back(Ware(0x1606, 75, 1, 0x86));
        shop->HandleMessage(MsgItemListArrived, WPARAM(ShopKindTable), LPARAM(&table));
    }

private:
    int m_tips = 1;
};

} // namespace

// Each shelf with the deal on the table (a purchase and a sale and their figures), in both
// 16-bit layouts one after the other in one process, with the hero's portrait in the
// information window drawn in each layout's own colours.
TEST_F(ShopPicture, EachShelfWithADeal) {
    const std::string folder = testing_support::SourceDir() + "/tests/campaign/golden";
    const RECT screen{0, 0, 640, 480};
    DWORD now = 1000000;
    platform::SetClockSource([&now] { return now; });
    for (const bool format555 : {false, true}) {
        SCOPED_TRACE(format555 ? "555" : "565");
        format = format555;
        OpenShop(1500);
        Stock();
        shop->RecalcBalance();
        EXPECT_EQ(shop->Deal().purchase, -840);
        EXPECT_EQ(shop->Deal().sale, 38);
        EXPECT_EQ(shop->Deal().balance, 1500 - 840 + 38);
        for (int s = 0; s < ShopShelves; ++s) {
            const CRect r = shop->ScreenRect();
            const RECT place = CShopkeeperPanel::ShelfPlaces[size_t(s)];
            const LONG x = r.left + (place.left + place.right) / 2;
            const LONG y = r.top + (place.top + place.bottom) / 2;
            Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
            Send(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
            EXPECT_EQ(shop->Shelf(), s);
            EXPECT_EQ(shop->Stock()->GetKind(), ShopKindFirstShelf + s);
            now += 1000; // one step of the shelf's light
            Send(WM_DRAWFRAME);
            EXPECT_TRUE(testing_support::MatchesGolden(
                folder, "shop_shelf" + std::to_string(s) + (format555 ? "_555" : "_565"), screen));
        }
        window->LeaveBattle();
        window->DestroyWorldHost();
        window.reset();
    }
}

// At rest the shopkeeper's steps draw and present only the places they changed, with the tips
// over his panel: the chosen shelf's light at every step and his own frame while he turns about
// (after five seconds of standing), no longer his whole panel; after them the shop shows what a
// whole draw gives.
TEST_F(ShopPicture, AtRestTheShopkeepersStepsDrawOnlyWhatTheyChanged) {
    DWORD now = 1000000;
    LPARAM at = 0;
    ASSERT_NO_FATAL_FAILURE(ChooseTheSecondShelfWithTips(now, &at));
    const auto frame = [this] {
        return testing_support::PixelsDrawnIntoBackBuffer(
            [this] { window->RootControl->HandleMessage(WM_DRAWFRAME, 0, 0); });
    };
    // The whole shop, then the step that puts out the first shelf's light.
    frame();
    now += 100;
    frame();
    auto& video = dynamic_cast<platform::CHeadlessVideo&>(DirectDraw->Backend());
    const auto area = [](const RECT& r) { return LONGLONG(r.right - r.left) * (r.bottom - r.top); };
    // The shelf's light and the shopkeeper.
    const LONGLONG changing =
        area(CShopkeeperPanel::ShelfPictures[1]) + area(CShopkeeperPanel::KeeperPlace);
    const LONGLONG cursor = area(MousePointer.CursorRect());
    int steps = 0, turning = 0;
    for (int i = 1; i <= 120; ++i) {
        now += 100;
        const LONGLONG shown = video.ShownPixels();
        const LONGLONG drawn = frame();
        steps += drawn > 0;
        turning += (shop->Keeper()->AnimationFlags() & CShopkeeperPanel::Turning) != 0;
        EXPECT_LE(drawn, changing) << "step " << i;
        EXPECT_LE(video.ShownPixels() - shown, changing + cursor) << "step " << i;
    }
    EXPECT_EQ(steps, 120) << "the light changes at every step";
    EXPECT_GE(turning, 20) << "the shopkeeper turned about";
    // The back buffer was put back after each of those: twelve seconds more of steps, the
    // shopkeeper turning about again, then the picture is the whole one.
    window->RootControl->HandleMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    window->RootControl->HandleMessage(WM_LBUTTONUP, 0, at);
    turning = 0;
    for (int i = 1; i <= 120; ++i) {
        now += 100;
        window->RootControl->HandleMessage(WM_DRAWFRAME, 0, 0);
        turning += (shop->Keeper()->AnimationFlags() & CShopkeeperPanel::Turning) != 0;
    }
    EXPECT_GE(turning, 20) << "the shopkeeper turned about";
    testing_support::ExpectWholeDrawShown([this] { shop->Draw(); });
}

// The tips panel lies over the lower part of the chosen shelf's light and of the shopkeeper, and
// its frame and text cover them whatever they show: their steps draw nothing under the panel's
// middle (the inner pieces of its frame, 32 pixels in from each side and the shadow's margin),
// and the shop shows what a whole draw gives (AtRestTheShopkeepersStepsDrawOnlyWhatTheyChanged).
TEST_F(ShopPicture, UnderTheTipsTheShopkeepersStepsDrawNothing) {
    DWORD now = 1000000;
    LPARAM at = 0;
    ASSERT_NO_FATAL_FAILURE(ChooseTheSecondShelfWithTips(now, &at));
    window->RootControl->HandleMessage(WM_DRAWFRAME, 0, 0);
    const CRect tips = shop->Tips()->ScreenRect();
    const CRect middle(tips.left + 32, tips.top + 32, tips.right - 8 - 32, tips.bottom - 8 - 32);
    long long inMiddle = 0;
    int steps = 0, turning = 0;
    for (int i = 1; i <= 120; ++i) {
        now += 100;
        // The pixels the step drew, and those in the panel's middle.
        steps += testing_support::ForEachPixelDrawn(
                     [this] { window->RootControl->HandleMessage(WM_DRAWFRAME, 0, 0); },
                     [&](LONG x, LONG y) { inMiddle += middle.PtInRect(CPoint(x, y)); }) > 0;
        turning += (shop->Keeper()->AnimationFlags() & CShopkeeperPanel::Turning) != 0;
    }
    EXPECT_EQ(steps, 120) << "the light changes at every step";
    EXPECT_GE(turning, 20) << "the shopkeeper turned about";
    EXPECT_EQ(inMiddle, 0) << "pixels drawn in the panel's middle";
    testing_support::ExpectWholeDrawShown([this] { shop->Draw(); });
}

// The tips: with the hints on, the first tip stands in the shopkeeper's panel; once something
// lies on the table the second takes its place, and the tip's close button takes it away.
// At rest a frame draws nothing until the shopkeeper's next step (every 100 ms); the pointer's
// move draws the shop at the next frame.
TEST_F(ShopHost, AtRestAFrameDrawsOnlyWhenSomethingMayHaveChanged) {
    DWORD now = 1000000;
    platform::SetClockSource([&now] { return now; });
    struct Restore {
        ~Restore() { platform::SetClockSource(nullptr); }
    } restore;
    OpenShop(100);
    const auto frame = [this] {
        return testing_support::DrawsIntoBackBuffer(
            [this] { window->RootControl->HandleMessage(WM_DRAWFRAME, 0, 0); });
    };
    EXPECT_TRUE(frame()) << "the first frame";
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(frame()) << "frame " << i << " at rest";
    const DWORD shown = now;
    now = shown + 99;
    EXPECT_FALSE(frame());
    now = shown + 100;
    EXPECT_TRUE(frame()) << "the shopkeeper's step";
    EXPECT_FALSE(frame());
    const CRect r = shop->ScreenRect();
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 20, r.top + 20));
    EXPECT_TRUE(frame()) << "after the pointer moved";
    EXPECT_FALSE(frame());
}

// At rest a step of the shopkeeper draws his panel alone (without its edge under the menu) and
// presents only what changed of it, not the whole shop.
TEST_F(ShopHost, AtRestTheShopkeepersStepDrawsHisPanelAlone) {
    DWORD now = 1000000;
    platform::SetClockSource([&now] { return now; });
    struct Restore {
        ~Restore() { platform::SetClockSource(nullptr); }
    } restore;
    OpenShop(100);
    const auto frame = [this] {
        return testing_support::PixelsDrawnIntoBackBuffer(
            [this] { window->RootControl->HandleMessage(WM_DRAWFRAME, 0, 0); });
    };
    frame();
    auto& video = dynamic_cast<platform::CHeadlessVideo&>(DirectDraw->Backend());
    const CRect keeper = shop->Keeper()->ScreenRect();
    int steps = 0;
    for (int i = 1; i <= 20; ++i) {
        now += 100;
        const int presents = video.ShowCount();
        const long long drawn = frame();
        steps += drawn > 0;
        EXPECT_LE(drawn, LONGLONG(keeper.Width()) * keeper.Height()) << "step " << i;
        if (video.ShowCount() > presents) {
            CRect within;
            within.IntersectRect(video.LastShown(), keeper);
            EXPECT_EQ(within, video.LastShown()) << "step " << i;
        }
    }
    EXPECT_EQ(steps, 20);
}

TEST_F(ShopHost, TheTipsGiveWayToTheSecondAndCloseWithTheirButton) {
    const int tips = GameOptions.TipsMode;
    GameOptions.TipsMode = 1;
    OpenShop(100000);
    CTipsPanel* panel = shop->Tips();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Parent(), shop->Keeper());
    std::string first, second;
    ASSERT_TRUE(ReadGameText("main\\text\\tips\\shop1.txt", &first));
    ASSERT_TRUE(ReadGameText("main\\text\\tips\\shop2.txt", &second));
    // The text shown: the box's rows one after another.
    const auto shown = [&] {
        std::string text;
        for (const std::string& row : panel->TextBox()->Rows())
            text += (text.empty() ? "" : " ") + row;
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
        return text;
    };
    EXPECT_EQ(shown(), first);
    shop->HandleMessage(WM_DRAWFRAME, 0, 0);
    EXPECT_EQ(shown(), first) << "nothing on the table yet";
    const int index = Affordable(1, 100000);
    ASSERT_GE(index, 0);
    ToTable(1, index);
    shop->HandleMessage(WM_DRAWFRAME, 0, 0);
    EXPECT_EQ(shown(), second);

    const CRect close = panel->CloseButton()->ScreenRect();
    const LONG x = (close.left + close.right) / 2, y = (close.top + close.bottom) / 2;
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    for (const Seen& posted : TakePosted())
        Send(posted.message, posted.wParam, posted.lParam);
    EXPECT_EQ(shop->Tips(), nullptr);
    EXPECT_TRUE(shop->Keeper()->Children().empty());
    GameOptions.TipsMode = tips;
}

// The information window's book shows the quick-item bar in the table's band and takes it away
// again; the two never show together, and leaving with the bar shown puts the table back.
TEST_F(ShopHost, TheBookSwapsTheTableForTheQuickItemBar) {
    OpenShop(0);
    const CRect info = window->InfoWindow->ScreenRect();
    const LONG x = info.left + 14, y = info.top + 18;
    const auto book = [&] {
        Send(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        Send(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    };
    book();
    EXPECT_TRUE(shop->QuickBarShown());
    EXPECT_EQ(window->QuickItemBar->Parent(), shop);
    EXPECT_EQ(shop->Table()->Parent(), nullptr);
    book();
    EXPECT_FALSE(shop->QuickBarShown());
    EXPECT_EQ(window->QuickItemBar->Parent(), nullptr);
    EXPECT_EQ(shop->Table()->Parent(), shop);
    book();
    ASSERT_TRUE(shop->QuickBarShown());
    Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(shop->IsShown());
    EXPECT_EQ(window->QuickItemBar->Parent(), nullptr);
    EXPECT_EQ(shop->Table()->Parent(), shop);
}

// A document from the backpack laid on the information window opens the documents, in the shop
// as in a battle; the shop waits under them (a frame draws nothing of it, Escape is theirs) and
// is itself again once they end.
TEST_F(ShopHost, ADocumentLaidOnTheInformationWindowOpensTheDocuments) {
    const auto before = adjustFactory;
    adjustFactory = [before](CScreenFactory& f) {
        before(f);
        f.documents = [](LONG id, const RECT& r) -> CPanel* { return new CDocumentsScreen(id, r); };
    };
    OpenShop(0);
    window->WindowActive = 1;
    const CClientItems* bag = shop->Backpack()->Items();
    ASSERT_NE(bag, nullptr);
    int document = -1;
    for (size_t i = 0; i < bag->size(); ++i) {
        const CClientItem& item = *(*bag)[i];
        if ((item.type & 0xF00) == 0xE00 && (item.type & 0x1F) == 0x1C &&
            !(item.flags & 0x06)) // for neither fighters nor mages
            document = int(i);
    }
    ASSERT_GE(document, 0) << "the hero carries no document";
    shop->Backpack()->SetFirstVisible(document);
    const int cell = document - shop->Backpack()->FirstVisible();
    ASSERT_GE(cell, 0);
    const CRect s = shop->ScreenRect();
    CRect from = shop->Backpack()->Cells()[size_t(cell)];
    from.OffsetRect(s.left, s.top);
    const CRect info = window->InfoWindow->ScreenRect();
    const POINT a{(from.left + from.right) / 2, (from.top + from.bottom) / 2};
    const POINT b{(info.left + info.right) / 2, (info.top + info.bottom) / 2};
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(a.x, a.y));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x, a.y));
    Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(a.x + 2, a.y));
    ASSERT_NE(window->DragItem, nullptr) << "the document is not on the pointer";
    Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(b.x, b.y));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
    for (const Seen& posted : TakePosted())
        Send(posted.message, posted.wParam, posted.lParam);
    ASSERT_EQ(window->ScreenFlags, ScreenShop | ScreenDocuments) << "the documents did not open";
    EXPECT_TRUE(window->DocumentsScreen->IsActive());
    EXPECT_EQ(window->DragItem, nullptr);

    // Under the documents a frame draws nothing of the shop, and Escape leaves it be.
    EXPECT_EQ(testing_support::ForEachPixelDrawn([this] { window->IdlePass(); },
                                                 [](LONG, LONG) {}),
              0)
        << "the shop drew over the documents";
    Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_TRUE(shop->IsShown());
    window->DocumentsScreen->HandleMessage(CMD_OK, 0, 0);
    for (const Seen& posted : TakePosted())
        Send(posted.message, posted.wParam, posted.lParam);
    EXPECT_EQ(window->ScreenFlags, ScreenShop);
    EXPECT_TRUE(shop->IsShown());
}

// The shopkeeper's mission: one visit hands out the first of the queue, told in his
// conversation (whose text and speech the game folder holds), and the next visit the next.
// The conversation comes at the shop's first drawing, after the host's answer: the shop
// behind it shows the money and the shelves.
TEST_F(ShopHost, TheShopkeeperHandsOutOneMissionAVisit) {
    std::vector<std::string> talks;
    struct Behind {
        LONG money;
        size_t weapons;
    };
    std::vector<Behind> behind;
    auto before = ShopTalk();
    ShopTalk() = [&](const std::string& name) {
        talks.push_back(name);
        const CShopScreen* s = TheShopScreen();
        behind.push_back({s ? s->Deal().money : -1, s ? s->Stock()->ShelfItems(1).size() : 0});
    };
    TheCampaign().shopMissions = {25, 15};
    OpenShop(500);
    window->WindowActive = 1;
    window->IdlePass();
    EXPECT_EQ(talks, (std::vector<std::string>{"shop\\npc31m25"}));
    EXPECT_EQ(TheCampaign().shopMissions, (std::vector<WORD>{15}));
    Send(WM_KEYDOWN, VK_ESCAPE);
    for (const Seen& posted : TakePosted())
        Send(posted.message, posted.wParam, posted.lParam);
    window->ScreenFlags = 0;
    Send(1066);
    window->IdlePass();
    EXPECT_EQ(talks, (std::vector<std::string>{"shop\\npc31m25", "shop\\npc31m15"}));
    EXPECT_TRUE(TheCampaign().shopMissions.empty());
    ASSERT_EQ(behind.size(), 2u);
    for (const Behind& b : behind) {
        EXPECT_EQ(b.money, 500);
        EXPECT_GT(b.weapons, 0u) << "the shelves behind the conversation are empty";
    }

    MountArchive("speech.res");
    std::string text;
    ASSERT_TRUE(ReadGameText(TalkTextFile("shop\\npc31m25").c_str(), &text));
    EXPECT_NE(text.find("<part=2 npc=31>"), std::string::npos);
    for (int part = 1; part <= 2; ++part) {
        CResFile speech;
        EXPECT_TRUE(speech.Open(
            TalkSpeechFile("shop\\npc31m25", TalkSpeechName("shop\\npc31m25", 31, part, {}))
                .c_str(),
            CFile::modeRead))
            << part;
    }
    ShopTalk() = before;
    TheCampaign().shopMissions.clear();
}

// The shopkeeper's word on a shop item laid on the table names a file the game holds for
// every named item: its first bonus, the spell its book teaches, else its class and sort.
TEST_F(ShopHost, EveryNamedItemHasTheShopkeepersWord) {
    MountArchive("speech.res");
    const auto exists = [](const std::string& name) {
        CResFile file;
        return file.Open(name.c_str(), CFile::modeRead) != FALSE;
    };
    for (const auto& [code, name] : ItemNames) {
        if (code == ItemCodeMoney)
            continue;
        auto item = Ware(code, 10);
        for (int variant = 1; variant <= 3; ++variant)
            EXPECT_TRUE(exists(ShopItemSpeech(*item, variant))) << name << " " << variant;
    }
    struct Case {
        std::vector<BYTE> properties;
        const char* file;
    };
    const Case cases[] = {
        {{1, 10, 0, 0, 0}, "speech\\shop\\s01i02p2.wav"},
        {{1, 10, 0, 0, 0, 3, 5}, "speech\\shop\\effects\\03.wav"},
        {{1, 10, 0, 0, 0, 42, 7}, "speech\\shop\\books\\07.wav"},
        {{1, 10, 0, 0, 0, 42, 7, 33, 1}, "speech\\shop\\effects\\33.wav"},
    };
    for (const Case& c : cases) {
        auto item = Ware(0x0102, 10);
        item->properties = c.properties;
        item->propertyBytes = BYTE(c.properties.size());
        item->propertyCount = BYTE((item->propertyBytes - 5) / 2 + 1);
        EXPECT_EQ(ShopItemSpeech(*item, 2), c.file);
        EXPECT_TRUE(exists(c.file)) << c.file;
    }
}

// A stack of 300 of the customer's own dragged with Shift onto the table by the mouse: the move
// carries one byte's worth (255), so the host's basket holds 255 and the bag keeps 45; the
// screen's lists follow the host's answer and both sides agree item for item.
TEST_F(ShopHost, AShiftDragOfALargeStackMovesOneBytesWorth) {
    OpenShop(0);
    World& world = Host().GetWorld();
    std::unique_ptr<Item> potions = FindItem(world, "Potion Small Healing");
    ASSERT_NE(potions, nullptr);
    const WORD code = potions->typeId;
    potions->count = 300;
    HostHero().Bag().Add(std::move(potions));
    world.Notifier().SendUnitUpdate(HostHero(), nullptr, UnitBag);
    Exchange();
    const auto stackOf = [&](const Contents& list) {
        for (auto [c, n] : list)
            if (c == code)
                return n;
        return 0;
    };
    ASSERT_EQ(stackOf(Of(testView().HeroUnit()->items)), 300);
    const CClientItems& bag = *shop->Backpack()->Items();
    int index = -1;
    for (size_t i = 0; i < bag.size(); ++i)
        if (bag[i]->type == code)
            index = int(i);
    ASSERT_GE(index, 0);
    ASSERT_LT(index, int(shop->Backpack()->Cells().size())) << "the stack's cell is shown";
    const CRect s = shop->ScreenRect();
    const CRect cell = shop->Backpack()->Cells()[size_t(index)];
    const LONG x = s.left + cell.left + 40, y = s.top + cell.top + 40;
    const CRect table = shop->Table()->Cells().front();
    const LONG tx = s.left + table.left + 40, ty = s.top + table.top + 40;
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(x, y));
    Send(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(x + 5, y));
    Send(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(tx, ty));
    Send(WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(tx, ty));
    EXPECT_EQ(window->DragItem, nullptr);
    Exchange();
    EXPECT_EQ(stackOf(Of(Customer()->Basket())), 255);
    EXPECT_EQ(stackOf(Of(*HostHero().bag)), 45);
    EXPECT_EQ(Of(testView().HeroUnit()->items), Of(*HostHero().bag));
    ASSERT_EQ(shop->Table()->TableItems().size(), 1u);
    EXPECT_EQ(shop->Table()->TableItems()[0]->count, 255);
}

// The shopkeeper greets as the shop opens and again, at a step of his animation while he
// stands, only after half a minute of quiet or more (never more than a minute).
TEST_F(ShopHost, TheShopkeeperGreetsAgainAfterAQuietHalfMinute) {
    MountArchive("sfx.res");
    platform::UseNullAudio();
    ASSERT_EQ(InitSound(nullptr, 16, nullptr), DS_OK);
    DWORD now = 5000000;
    platform::SetClockSource([&now] { return now; });
    OpenShop(0);
    EXPECT_TRUE(shop->IsSoundPlaying(CShopScreen::Greeting));
    const auto quiet = [&] {
        for (int i = 0; i < 20 && shop->IsSoundPlaying(CShopScreen::Greeting); ++i)
            platform::CurrentNullAudio()->Render(22050);
        return !shop->IsSoundPlaying(CShopScreen::Greeting);
    };
    ASSERT_TRUE(quiet());
    now += 29000;
    shop->Keeper()->Step();
    EXPECT_FALSE(shop->IsSoundPlaying(CShopScreen::Greeting)) << "29 quiet seconds";
    // Idle that long he turns about, and says nothing while he turns.
    EXPECT_TRUE(shop->Keeper()->AnimationFlags() & CShopkeeperPanel::Turning);
    for (int i = 0; i < 40 && (shop->Keeper()->AnimationFlags() & CShopkeeperPanel::Turning); ++i)
        shop->Keeper()->Step();
    EXPECT_FALSE(shop->Keeper()->AnimationFlags() & CShopkeeperPanel::Turning);
    EXPECT_FALSE(shop->IsSoundPlaying(CShopScreen::Greeting));
    now += 31001;
    shop->Keeper()->Step();
    EXPECT_TRUE(shop->IsSoundPlaying(CShopScreen::Greeting)) << "a quiet minute";
    Send(WM_KEYDOWN, VK_ESCAPE);
    ShutdownSound();
    platform::SetAudioBackendFactory(nullptr);
    platform::SetClockSource({});
}
