// Shop trade: customers entering and leaving, their views of the shelves, buying, selling,
// moving between shelves and basket, requests refused, and restocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/tempdir.h"
#include "tests/world/mapfixture.h"
#include "tests/world/worldfakes.h"
#include "world/objects/building.h"
#include "world/objects/effect.h"
#include "world/objects/multishop.h"
#include "world/objects/sack.h"
#include "world/staticdata/staticdata.h"

using world_test::MapSource;
using world_test::RecordingConsole;

namespace {

// Drives one shop through whole trades and checks stock, baskets, money and the messages sent.
// Each test builds a ShopScene, puts stacks on the shelves and lets units enter, which gives each
// unit its own view and basket. Moves and offers fill the basket; buying, selling, cancelling or
// leaving empties it. The notifier logs each send as text, and Take hands over the log and clears
// it, so a test takes it just before the step it checks and compares what that step alone sent.
// Counts and Describe turn shelves and item lists into short values to compare.
constexpr const char* kNoCustomer = "Invalid shop transaction - no such customer";
// Places of a move.
constexpr int kBasket = 4;
// A page's place is its number plus 4: page 1 is 5 and page 4 is 8. So 3 and 9 are the nearest
// numbers that name no place, and the refused moves use them.
constexpr int kPage1 = 5;
constexpr int kPage2 = 6;
constexpr int kPage4 = 8;

// Records the shop senders with the player they address.
class ShopNotifier : public world_test::RecordingNotifier {
public:
    // Logs the number of stacks in the list, not their contents. "SendShopTable 17 4 2" is player
    // 17, kind 4, two stacks; what the stacks are is checked on the basket itself.
    void SendShopTable(Token&, ItemList& items, Player* p, int kind) override {
        Log("SendShopTable", IdOf(p), kind, items.Count());
    }
    // The view is left out of the log. The number is a page, or -1 for every page at once.
    void SendShopStock(const CShopStockView&, Player* p, int n) override {
        Log("SendShopStock", IdOf(p), n);
    }
    // A message without a player is logged with id 0, so no test player may have that id if the
    // two are to be told apart.
    static int IdOf(const Player* p) { return p ? p->id : 0; }
    // The calls since the last Clear.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

// A shop on a 40 x 40 map, at cell (20, 20); its page 1 holds a stack of armour, so that
// entering does not restock. Customers stand at (21, 21).
struct ShopScene {
    // The members are built in this order and destroyed in the reverse one. The world is
    // initialised from the notifier, console and host, and so has to come after them; the building
    // and the trade come after the world they work on.
    CStaticData tables;
    ShopNotifier notifier;
    RecordingConsole console;
    world_test::FakeHost host;
    World world{notifier, console, host};
    std::unique_ptr<Building> building;
    std::unique_ptr<CMultiShopTemplate> trade;
    std::vector<std::unique_ptr<Player>> players;
    std::vector<std::unique_ptr<Unit>> units;

    // On the sample game's tables when asked (loaded says whether they could be read).
    explicit ShopScene(bool sampleTables = false) {
        if (sampleTables) {
            // What the tables report while loading goes nowhere, so it can't mix with the console
            // lines that the tests compare.
            tables.SetConsole([](const std::string&) {});
            // Load returns 0 on success. A test on the sample tables asserts loaded first, since
            // item generation has nothing to draw on without them.
            loaded = tables.Load(testing_support::GameDir() + "/World/Data/") == 0;
        }
        world.SetTables(tables);
        world.SetMap(MapSource(40, 40).Build());
        building = std::make_unique<Building>(world, At(20, 20));
        building->id = 0x0300;
        trade = std::make_unique<CMultiShopTemplate>(*building);
        if (!sampleTables)
            Stock(1, kItemArmour, 1, 5, 10);
    }
    ~ShopScene() {
        trade.reset(); // before the units and players it refers to
    }
    // The initialiser runs before the constructor's body, although it stands below it, so the
    // result of the load is kept. It stays false in a scene without the sample tables.
    bool loaded = false;

    CLocation At(int x, int y) const { return CLocation(x, y, world.Map()); }

    // The vector holds pointers, so the reference returned stays good when more players are added.
    // The player starts in the mission; setting inMission to 0 is how a test makes the shop's Tick
    // drop its customer.
    Player& NewPlayer(WORD id, int money) {
        players.push_back(std::make_unique<Player>(world));
        Player& p = *players.back();
        p.id = id;
        p.money = money;
        p.computerFlag = 0;
        p.inMission = 1;
        return p;
    }
    // The owner may be null, for a unit that belongs to no player. The references stay good as the
    // vector grows, until a test erases the unit itself.
    Unit& NewUnit(Player* owner) {
        units.push_back(std::make_unique<Unit>(world, At(21, 21), owner));
        return *units.back();
    }

    // A stack of the kind and row (its type id), price each; a magic item is not stackable.
    std::unique_ptr<Item> MakeItem(BYTE kind, int row, int count, int price, bool magic = false) {
        auto item = std::make_unique<Item>(world);
        const int itemClass = kind == kItemWeapon   ? kItemClassWeapon
                              : kind == kItemArmour ? 8
                                                    : kItemClassNamed;
        item->typeId = MakeItemTypeId(0, itemClass, 0, row);
        item->itemKind = kind;
        item->count = static_cast<WORD>(count);
        item->value = price;
        item->weight = 2;
        // The effect is what makes the item a magic one, and ShopPageOf then sends a weapon or
        // armour to page 3.
        if (magic)
            item->effects.Add(std::make_unique<Effect>(world, "body=1"));
        return item;
    }
    // Puts the stack on the page the caller names without asking which page the item belongs to,
    // and takes a count of 0 too. The shelf owns the item; the pointer returned is good only while
    // the shelf keeps that slot.
    Item* Stock(int page, BYTE kind, int row, int count, int price, bool magic = false) {
        bool merged = false;
        return trade->Shelf(page).AddMerging(MakeItem(kind, row, count, price, magic), merged);
    }
    // The customer's own item, put into its basket.
    void Offer(Unit& unit, BYTE kind, int row, int count, int price) {
        // A null result means the basket took the item; a refused one would come back. Position
        // 100 lies past the end of these small baskets, so the stack goes last, unless it joins
        // one of the customer's that is like it.
        EXPECT_EQ(trade->PutIntoBasket(unit, 100, MakeItem(kind, row, count, price)), nullptr);
    }
};

// The counts of a page's slots.
std::vector<int> Counts(const CShopShelfView& shelf) {
    std::vector<int> counts;
    for (int i = 0; i < shelf.SlotCount(); ++i)
        counts.push_back(shelf.SlotAt(i) ? shelf.SlotAt(i)->count : -1);
    return counts;
}

// A list as "price x count" per stack, with "*" for an owned one.
std::string Describe(const ItemList& list) {
    std::string text;
    for (const Item* i = list.Head(); i; i = list.NextAfter(i)) {
        text += (text.empty() ? "" : ", ") + std::to_string(i->Price()) + "x" +
                std::to_string(i->count) + (i->Owner() ? "*" : "");
    }
    return text;
}

} // namespace

// --- Entering and leaving

TEST(Shop, ACustomerSeesTheStockThatHasACount) {
    ShopScene s;
    Item* a = s.Stock(4, kItemPotion, 1, 3, 10);
    Item* sold = s.Stock(4, kItemPotion, 2, 0, 10);
    Item* b = s.Stock(4, kItemPotion, 3, 2, 10);
    Player& p = s.NewPlayer(17, 0);
    Unit& first = s.NewUnit(&p);
    Unit& second = s.NewUnit(&p);

    ASSERT_TRUE(s.trade->Enter(first));
    ASSERT_TRUE(s.trade->Enter(second));
    CMultiShopInstance* view = s.trade->FindInstance(first);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(&view->Shop(), s.building.get());
    // A view leaves out items with count 0 when it is made, so its slots need not match the
    // shelf's: the stack of 2 is slot 1 here but slot 2 on the shelf.
    EXPECT_EQ(Counts(view->Shelf(4)), (std::vector<int>{3, 2}));
    EXPECT_EQ(Counts(view->Shelf(1)), (std::vector<int>{5}));
    // shelfRefs counts the views that show the item: two customers make 2, and the sold-out item,
    // which neither view took up, has 0.
    EXPECT_EQ(a->shelfRefs, 2);
    EXPECT_EQ(sold->shelfRefs, 0);
    EXPECT_EQ(b->shelfRefs, 2);
    // Every page to each customer's player.
    EXPECT_EQ(s.notifier.Take(),
              (std::vector<std::string>{"SendShopStock 17 -1", "SendShopStock 17 -1"}));

    // Coming in again keeps the view and sends the pages again.
    EXPECT_TRUE(s.trade->Enter(first));
    EXPECT_EQ(s.trade->FindInstance(first), view);
    EXPECT_EQ(s.trade->CustomerCount(), 2);
    EXPECT_EQ(s.notifier.Take(), (std::vector<std::string>{"SendShopStock 17 -1"}));

    s.trade->Leave(first);
    // Once the customers have left, the shelf has dropped the slot with count 0, so the pointer
    // sold must not be used from here on.
    s.trade->Leave(second);
    EXPECT_EQ(s.trade->CustomerCount(), 0);
    EXPECT_EQ(a->shelfRefs, 0);
    // The item nobody showed and whose count is 0 is gone.
    EXPECT_EQ(Counts(s.trade->Shelf(4)), (std::vector<int>{3, 2}));

    // A unit without a player trades, but nothing is sent on its account (a message without a
    // player would reach everyone).
    Unit& stray = s.NewUnit(nullptr);
    s.notifier.Take();
    EXPECT_TRUE(s.trade->Enter(stray));
    EXPECT_TRUE(s.notifier.Take().empty());
}

TEST(Shop, The251stCustomerIsRefused) {
    ShopScene s;
    Player& p = s.NewPlayer(17, 0);
    // All these units belong to one player, so the limit counts units and not players.
    for (int i = 0; i < kMaxShopCustomers; ++i)
        ASSERT_TRUE(s.trade->Enter(s.NewUnit(&p))) << i;
    Unit& late = s.NewUnit(&p);
    s.notifier.Take();
    EXPECT_FALSE(s.trade->Enter(late));
    EXPECT_EQ(s.trade->FindInstance(late), nullptr);
    EXPECT_EQ(s.trade->CustomerCount(), kMaxShopCustomers);
    EXPECT_TRUE(s.notifier.Take().empty());
    // One inside may come in again; once one has left, the late one may too.
    EXPECT_TRUE(s.trade->Enter(*s.units.front()));
    // Leaving frees one place. The entry just before it took none, since that unit was already
    // inside.
    s.trade->Leave(*s.units.front());
    EXPECT_TRUE(s.trade->Enter(late));
    EXPECT_EQ(s.trade->CustomerCount(), kMaxShopCustomers);
}

TEST(Shop, OnlyTheUnitThatEnteredTrades) {
    // Each request is made by a unit that never entered, once beside a customer of the same player
    // and once beside another player's. A view belongs to a unit, so sharing the player gives no
    // right to its basket.
    const std::vector<std::pair<const char*, std::function<void(ShopScene&, Unit&)>>> requests = {
        {"buy", [](ShopScene& s, Unit& u) { s.trade->Buy(u); }},
        {"sell", [](ShopScene& s, Unit& u) { s.trade->Sell(u); }},
        {"cancel", [](ShopScene& s, Unit& u) { s.trade->Cancel(u); }},
        {"move", [](ShopScene& s, Unit& u) { s.trade->Move(u, kPage4, 0, kBasket, 0, 1); }},
        {"take",
         [](ShopScene& s, Unit& u) { EXPECT_EQ(s.trade->TakeFromBasket(u, 0, 1), nullptr); }},
        {"put",
         [](ShopScene& s, Unit& u) {
             // A refused item must come back to the caller, or it would be lost, and it must not
             // have been given an owner on the way.
             std::unique_ptr<Item> back =
                 s.trade->PutIntoBasket(u, 0, s.MakeItem(kItemWeapon, 1, 1, 5));
             ASSERT_NE(back, nullptr);
             EXPECT_EQ(back->Owner(), nullptr);
         }},
    };
    for (const auto& [name, request] : requests) {
        for (const bool samePlayer : {true, false}) {
            SCOPED_TRACE(std::string(name) + (samePlayer ? ", same player" : ", other player"));
            ShopScene s;
            s.Stock(4, kItemPotion, 1, 3, 10);
            Player& p = s.NewPlayer(17, 100);
            Player& other = s.NewPlayer(18, 100);
            Unit& customer = s.NewUnit(&p);
            Unit& outsider = s.NewUnit(samePlayer ? &p : &other);
            ASSERT_TRUE(s.trade->Enter(customer));
            // The basket gets one stack of the shop's and one of the customer's, so a buy, sale or
            // cancel done for the wrong unit would show. The page is left with 2 of its 3 potions.
            s.trade->Move(customer, kPage4, 0, kBasket, 0, 1);
            s.Offer(customer, kItemWeapon, 1, 1, 5);
            s.notifier.Take();

            request(s, outsider);
            EXPECT_EQ(s.console.lines, std::vector<std::string>{kNoCustomer});
            EXPECT_TRUE(s.notifier.Take().empty());
            EXPECT_EQ(Describe(s.trade->FindInstance(customer)->Basket()), "10x1, 5x1*");
            EXPECT_EQ(Counts(s.trade->Shelf(4)), std::vector<int>{2});
            EXPECT_EQ(p.money, 100);
            EXPECT_EQ(other.money, 100);
            EXPECT_TRUE(outsider.bag->IsEmpty());
        }
    }
    // Leaving is no request: nothing to say, and the customer stays.
    ShopScene s;
    Player& p = s.NewPlayer(17, 0);
    Unit& customer = s.NewUnit(&p);
    ASSERT_TRUE(s.trade->Enter(customer));
    // The unit passed here never entered, so Leave finds no view for it and does nothing, without
    // the console line that the requests give.
    s.trade->Leave(s.NewUnit(&p));
    EXPECT_EQ(s.trade->CustomerCount(), 1);
    EXPECT_TRUE(s.console.lines.empty());
}

TEST(Shop, ASoldOutSlotStaysWhileACustomerShowsIt) {
    ShopScene s;
    s.Stock(4, kItemPotion, 1, 2, 10);
    Player& p = s.NewPlayer(17, 100);
    Unit& a = s.NewUnit(&p);
    Unit& b = s.NewUnit(&p);
    Unit& c = s.NewUnit(&p);
    ASSERT_TRUE(s.trade->Enter(a));
    ASSERT_TRUE(s.trade->Enter(b));
    // Takes both potions, so the shelf's slot falls to 0. The views of a and b still refer to it,
    // so the slot can't be dropped and their slot numbers keep their meaning.
    s.trade->Move(a, kPage4, 0, kBasket, 0, 2);
    s.trade->Buy(a);
    ASSERT_EQ(Describe(*a.bag), "10x2*");

    // Both who came in before see the slot, empty.
    EXPECT_EQ(Counts(s.trade->FindInstance(a)->Shelf(4)), std::vector<int>{0});
    EXPECT_EQ(Counts(s.trade->FindInstance(b)->Shelf(4)), std::vector<int>{0});
    ASSERT_TRUE(s.trade->Enter(c));
    // This view is made after the sale and skips the sold-out slot, so c holds no reference that
    // could keep it alive.
    EXPECT_EQ(Counts(s.trade->FindInstance(c)->Shelf(4)), std::vector<int>{});

    s.trade->Leave(a);
    s.trade->Leave(c);
    // The slot outlasts a and c because b still shows it; only when b leaves does the count of
    // references reach 0 and the slot go.
    EXPECT_EQ(Counts(s.trade->Shelf(4)), std::vector<int>{0});
    s.trade->Leave(b);
    EXPECT_EQ(Counts(s.trade->Shelf(4)), std::vector<int>{});
}

TEST(Shop, LeavingGivesTheBasketBack) {
    // The first three ways leave the unit with its pack, so its own items go back there. The last
    // two have no pack to fill, and the items end up in a sack on the ground.
    enum Way { kLeave, kDropped, kDroppedThroughTheShop, kWithoutPack, kUnitGone };
    const struct {
        const char* name;
        Way way;
    } cases[] = {
        {"leaves", kLeave},
        {"left the mission", kDropped},
        {"left the mission, the shop's leaving", kDroppedThroughTheShop},
        {"has no pack", kWithoutPack},
        {"is gone", kUnitGone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShopScene s;
        Item* potions = s.Stock(4, kItemPotion, 1, 3, 10);
        Player& p = s.NewPlayer(17, 0);
        Player& q = s.NewPlayer(18, 0);
        Unit& customer = s.NewUnit(&p);
        ASSERT_TRUE(s.trade->Enter(customer));
        ASSERT_TRUE(s.trade->Enter(s.NewUnit(&q)));
        s.trade->Move(customer, kPage4, 0, kBasket, 0, 2);
        s.Offer(customer, kItemWeapon, 1, 1, 5);
        ASSERT_EQ(potions->count, 1);
        s.notifier.Take();

        s.world.multiplayerMission = true;
        // Round 7 is not a multiple of 180, so the Tick calls below bring no restock. Otherwise
        // new goods could replace the potions whose count is checked, and the pointer to them
        // would no longer be good.
        s.world.roundCounter = 7;
        int shopLeaves = 0;
        switch (c.way) {
        case kLeave:
            s.trade->Leave(customer);
            break;
        case kDropped:
            p.inMission = 0;
            s.trade->Tick();
            break;
        case kDroppedThroughTheShop:
            p.inMission = 0;
            // With a callback, Tick hands over the unit to be dropped and the callback does the
            // leaving through Leave. It has to be called once for the one customer whose player is
            // out of the mission.
            s.trade->Tick([&](Unit& u) {
                ++shopLeaves;
                s.trade->Leave(u);
            });
            EXPECT_EQ(shopLeaves, 1);
            break;
        case kWithoutPack:
            customer.bag.reset();
            // The unit is moved away from (21, 21), where it entered, to show that the sack falls
            // where the unit stands when it leaves.
            customer.location = s.At(25, 22);
            s.trade->Leave(customer);
            break;
        case kUnitGone:
            // Destroys the unit while the shop still has its basket, so Tick must finish the trade
            // without touching the unit. From here on customer refers to nothing, which is why the
            // checks below use neither its bag nor FindInstance for this case.
            std::erase_if(s.units, [&](const auto& u) { return u.get() == &customer; });
            s.trade->Tick();
            break;
        }

        // The shop has its potions back; the other customer was told, having seen them go.
        EXPECT_EQ(potions->count, 3);
        EXPECT_EQ(Counts(s.trade->Shelf(4)), std::vector<int>{3});
        const auto calls = s.notifier.Take();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "SendShopStock 18 -1"), calls.end());
        // The sword is the player's again.
        const Item* sword = nullptr;
        if (c.way == kWithoutPack || c.way == kUnitGone) {
            // A unit that is gone has no position to ask for, so its sack lies at (21, 21), where
            // it stood. The unit without a pack has its sack at (25, 22).
            const Sack* sack =
                s.world.Sacks().SackAt(c.way == kUnitGone ? s.At(21, 21) : s.At(25, 22));
            ASSERT_NE(sack, nullptr);
            sword = sack->contents->Head();
        } else {
            sword = customer.bag->Head();
        }
        ASSERT_NE(sword, nullptr);
        EXPECT_EQ(sword->Price(), 5);
        // The owner stays the player even when the unit no longer exists, so the item in the sack
        // is still marked as that player's.
        EXPECT_EQ(sword->Owner(), &p);
        if (c.way != kUnitGone) {
            EXPECT_EQ(s.trade->FindInstance(customer), nullptr);
        }
        EXPECT_EQ(s.trade->CustomerCount(), 1);
    }
}

// --- Buying and selling

TEST(Shop, BuyingStopsAtTheFirstItemThePlayerCannotPayFor) {
    struct Case {
        const char* name;
        int money;
        std::vector<std::pair<int, int>> stacks; // count, price
        std::string bag;
        int left;
        std::string basket;
    };
    // In the first case 60 of 100 is paid and 40 is left; 50 is too much, so buying stops there,
    // although the 30 behind it could be paid. An item with price -1 is different: it is passed
    // over, and the 10 after it is still bought.
    const Case cases[] = {
        {"in order", 100, {{1, 60}, {1, 50}, {1, 30}}, "60x1*", 40, "50x1, 30x1"},
        {"all of it", 110, {{1, 60}, {1, 50}}, "60x1*, 50x1*", 0, ""},
        {"a stack costs count x price", 100, {{3, 30}, {1, 20}}, "30x3*", 10, "20x1"},
        // 4096 x 1048577 is 4096 in 32 bits.
        {"a cost past 32 bits", 5000, {{4096, 1048577}}, "", 5000, "1048577x4096"},
        {"a cost past any money", INT_MAX, {{65535, 9999999}}, "", INT_MAX, "9999999x65535"},
        {"not for sale", 100, {{1, -1}, {1, 10}}, "10x1*", 90, "-1x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShopScene s;
        // Each stack gets its own row, so none of them join and stack i stands in slot i of the
        // page.
        for (size_t i = 0; i < c.stacks.size(); ++i)
            s.Stock(4, kItemPotion, static_cast<int>(i) + 1, c.stacks[i].first, c.stacks[i].second);
        Player& p = s.NewPlayer(17, c.money);
        Unit& customer = s.NewUnit(&p);
        ASSERT_TRUE(s.trade->Enter(customer));
        // Moves whole stacks. The emptied slots stay in the customer's view, so the later slot
        // numbers don't shift, and position 100 keeps the basket in the order of the stacks, which
        // is the order they are paid in.
        for (size_t i = 0; i < c.stacks.size(); ++i)
            s.trade->Move(customer, kPage4, static_cast<int>(i), kBasket, 100, c.stacks[i].first);
        s.notifier.Take();

        s.trade->Buy(customer);
        EXPECT_EQ(Describe(*customer.bag), c.bag);
        EXPECT_EQ(p.money, c.left);
        ItemList& basket = s.trade->FindInstance(customer)->Basket();
        EXPECT_EQ(Describe(basket), c.basket);
        for (const Item* i = customer.bag->Head(); i; i = customer.bag->NextAfter(i))
            EXPECT_EQ(i->shelfRefs, 0);
        // The customer's player gets the basket, the money left and the unit, in that order, even
        // when nothing was bought. No page is sent, since the shelves changed when the items were
        // moved and not now.
        EXPECT_EQ(s.notifier.Take(),
                  (std::vector<std::string>{"SendShopTable 17 4 " + std::to_string(basket.Count()),
                                            "SendEvent 103 " + std::to_string(c.left) + " 0",
                                            "SendUnitUpdate 0 0xA08000"}));
    }
}

TEST(Shop, SellingPaysHalfThePriceRoundedUp) {
    // Half is taken of the whole stack and then rounded up: 3 at 5 is 15, which pays 8, where
    // rounding each piece would pay 9. A price of 0 or -1 is not bought. Money stops at INT_MAX:
    // INT_MAX - 1 plus 8 would overflow an int.
    const struct {
        int count, price, money, after;
        bool sold;
    } cases[] = {
        {3, 5, 0, 8, true},
        {1, 5, 0, 3, true},
        {2, 5, 10, 15, true},
        {1, 0, 0, 0, false},
        {1, -1, 0, 0, false},
        {3, 5, INT_MAX - 1, INT_MAX, true},
        {65535, 9999999, 0, INT_MAX, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " at " + std::to_string(c.price));
        ShopScene s;
        Player& p = s.NewPlayer(17, c.money);
        Unit& customer = s.NewUnit(&p);
        ASSERT_TRUE(s.trade->Enter(customer));
        s.Offer(customer, kItemWeapon, 1, c.count, c.price);
        s.notifier.Take();

        s.trade->Sell(customer);
        EXPECT_EQ(p.money, c.after);
        const std::string stack = std::to_string(c.price) + "x" + std::to_string(c.count);
        // What the shop won't buy stays in the basket and is still the customer's.
        EXPECT_EQ(Describe(s.trade->FindInstance(customer)->Basket()), c.sold ? "" : stack + "*");
        // What the shop bought stands on the weapons page, the shop's, for this customer.
        const CMultiShopShelf& weapons = s.trade->Shelf(2);
        EXPECT_EQ(weapons.SlotCount(), c.sold ? 1 : 0);
        if (c.sold) {
            EXPECT_EQ(weapons.SlotAt(0)->Owner(), nullptr);
            EXPECT_EQ(weapons.SlotAt(0)->count, c.count);
            // The view and the shelf hold the same item, not a copy, so later changes of its count
            // show in both.
            EXPECT_EQ(s.trade->FindInstance(customer)->Shelf(2).SlotAt(0), weapons.SlotAt(0));
        }
        EXPECT_EQ(s.notifier.Take(),
                  (std::vector<std::string>{"SendShopTable 17 4 " + std::to_string(c.sold ? 0 : 1),
                                            "SendShopStock 17 -1",
                                            "SendEvent 103 " + std::to_string(c.after) + " 0",
                                            "SendUnitUpdate 0 0xA08000"}));
    }
}

TEST(Shop, ASaleJoinsTheStockOrIsSeenOnlyByItsSeller) {
    ShopScene s;
    Item* swords = s.Stock(2, kItemWeapon, 1, 2, 10);
    Player& p = s.NewPlayer(17, 0);
    Player& q = s.NewPlayer(18, 0);
    Unit& seller = s.NewUnit(&p);
    Unit& watcher = s.NewUnit(&q);
    ASSERT_TRUE(s.trade->Enter(seller));
    ASSERT_TRUE(s.trade->Enter(watcher));
    CMultiShopInstance* theirs = s.trade->FindInstance(watcher);

    // A sword like the shop's joins its stack: everyone sees the new count.
    s.Offer(seller, kItemWeapon, 1, 1, 10);
    s.notifier.Take();
    s.trade->Sell(seller);
    EXPECT_EQ(swords->count, 3);
    EXPECT_EQ(Counts(theirs->Shelf(2)), std::vector<int>{3});
    auto calls = s.notifier.Take();
    // The other customer's player is told first, before the messages to the seller, because the
    // count of a stack in that view has changed.
    EXPECT_EQ(calls.front(), "SendShopStock 18 -1");

    // An axe is new stock: only the seller sees it until the others come in again.
    s.Offer(seller, kItemWeapon, 2, 1, 10);
    s.notifier.Take();
    s.trade->Sell(seller);
    EXPECT_EQ(Counts(s.trade->Shelf(2)), (std::vector<int>{3, 1}));
    EXPECT_EQ(Counts(s.trade->FindInstance(seller)->Shelf(2)), (std::vector<int>{3, 1}));
    // The axe made a new slot, and a view gets new slots only for its own sale or on entering. The
    // watcher's view has not changed, so nothing is sent to player 18.
    EXPECT_EQ(Counts(theirs->Shelf(2)), std::vector<int>{3});
    calls = s.notifier.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SendShopStock 18 -1"), 0);
}

TEST(Shop, TheBasketKeepsTheShopsAndTheCustomersItemsApart) {
    ShopScene s;
    Item* potions = s.Stock(4, kItemPotion, 1, 3, 10);
    Player& p = s.NewPlayer(17, 100);
    Unit& customer = s.NewUnit(&p);
    ASSERT_TRUE(s.trade->Enter(customer));
    ItemList& basket = s.trade->FindInstance(customer)->Basket();

    s.trade->Move(customer, kPage4, 0, kBasket, 0, 1);
    s.Offer(customer, kItemPotion, 1, 2, 10);
    s.Offer(customer, kItemPotion, 1, 1, 10);
    s.trade->Move(customer, kPage4, 0, kBasket, 100, 1);
    // Four steps give two stacks: the shop's 1 and 1 make 2, and the customer's 2 and 1 make 3.
    // Kind, row and price are equal throughout, so only the owner keeps them apart. The weight is
    // 5 pieces of 2 each.
    EXPECT_EQ(Describe(basket), "10x2, 10x3*");
    EXPECT_EQ(basket.totalWeight, 10);

    // Buying takes only the shop's stack: 2 x 10 brings the money from 100 to 80. Selling takes
    // only the customer's: half of 3 x 10 brings it to 95. The shelf had 3, gave 2 and gets 3,
    // which makes 4.
    s.trade->Buy(customer);
    EXPECT_EQ(Describe(*customer.bag), "10x2*");
    EXPECT_EQ(Describe(basket), "10x3*");
    EXPECT_EQ(p.money, 80);
    s.trade->Sell(customer);
    EXPECT_EQ(p.money, 95);
    EXPECT_EQ(potions->count, 4);
    EXPECT_TRUE(basket.IsEmpty());
    EXPECT_EQ(basket.totalWeight, 0);
}

// --- Moving

TEST(Shop, MovingBetweenShelvesAndBasket) {
    ShopScene s;
    Item* potions = s.Stock(4, kItemPotion, 1, 3, 10);
    Player& p = s.NewPlayer(17, 0);
    Player& q = s.NewPlayer(18, 0);
    Unit& customer = s.NewUnit(&p);
    Unit& watcher = s.NewUnit(&q);
    ASSERT_TRUE(s.trade->Enter(customer));
    ASSERT_TRUE(s.trade->Enter(watcher));
    ItemList& basket = s.trade->FindInstance(customer)->Basket();
    s.notifier.Take();

    // Taken off a page: the others see that page again.
    s.trade->Move(customer, kPage4, 0, kBasket, 0, 2);
    EXPECT_EQ(potions->count, 1);
    EXPECT_EQ(Describe(basket), "10x2");
    EXPECT_EQ(s.notifier.Take(), std::vector<std::string>{"SendShopStock 18 4"});

    // Back to a page (whichever the customer named, the item's own): it joins the stack, and
    // the others see every page.
    s.trade->Move(customer, kBasket, 0, kPage1, 0, 1);
    EXPECT_EQ(potions->count, 2);
    EXPECT_EQ(Describe(basket), "10x1");
    EXPECT_EQ(s.notifier.Take(), std::vector<std::string>{"SendShopStock 18 -1"});

    // Within the basket.
    s.Offer(customer, kItemWeapon, 1, 1, 5);
    // The sword was offered last, so it is at index 1; moving it to position 0 puts it before the
    // potion.
    s.trade->Move(customer, kBasket, 1, kBasket, 0, 1);
    EXPECT_EQ(Describe(basket), "5x1*, 10x1");
}

TEST(Shop, MovesOutsideTheStockAreRefused) {
    // The basket holds the customer's 2 swords and 1 of the shop's potions; the page holds 2.
    const struct {
        const char* name;
        int from, slot, to, position, n;
        // A refused move sends the source again, a page or the basket, so that the customer's
        // player sees what is really there. When the source itself is no place, there is nothing
        // to send.
        const char* resent; // the source sent again, or null
    } cases[] = {
        {"none", kPage4, 0, kBasket, 0, 0, "SendShopStock 17 4"},
        {"fewer than none", kPage4, 0, kBasket, 0, -1, "SendShopStock 17 4"},
        {"more than the stack", kPage4, 0, kBasket, 0, 3, "SendShopStock 17 4"},
        {"a slot past the page", kPage4, 1, kBasket, 0, 1, "SendShopStock 17 4"},
        {"a slot before the page", kPage4, -1, kBasket, 0, 1, "SendShopStock 17 4"},
        {"a page that is empty", kPage2, 0, kBasket, 0, 1, "SendShopStock 17 2"},
        {"more than the basket's stack", kBasket, 0, kBasket, 0, 3, "SendShopTable 17 4 2"},
        {"a slot past the basket", kBasket, 2, kBasket, 0, 1, "SendShopTable 17 4 2"},
        {"the customer's own item onto a page", kBasket, 0, kPage2, 0, 1, "SendShopTable 17 4 2"},
        {"to no place", kPage4, 0, 3, 0, 1, "SendShopStock 17 4"},
        {"to a place past the pages", kPage4, 0, 9, 0, 1, "SendShopStock 17 4"},
        {"before the basket", kPage4, 0, kBasket, -1, 1, "SendShopStock 17 4"},
        {"from no place", 3, 0, kBasket, 0, 1, nullptr},
        {"from a place past the pages", 9, 0, kBasket, 0, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShopScene s;
        s.Stock(4, kItemPotion, 1, 3, 10);
        Player& p = s.NewPlayer(17, 0);
        Unit& customer = s.NewUnit(&p);
        ASSERT_TRUE(s.trade->Enter(customer));
        s.Offer(customer, kItemWeapon, 1, 2, 5);
        // Takes 1 of 3 potions, so 2 are left on the page: asking for 3 is just past the stack,
        // and slot 1 is just past the page.
        s.trade->Move(customer, kPage4, 0, kBasket, 100, 1);
        ItemList& basket = s.trade->FindInstance(customer)->Basket();
        ASSERT_EQ(Describe(basket), "5x2*, 10x1");
        s.notifier.Take();

        s.trade->Move(customer, c.from, c.slot, c.to, c.position, c.n);
        EXPECT_EQ(Describe(basket), "5x2*, 10x1");
        EXPECT_EQ(Counts(s.trade->Shelf(4)), std::vector<int>{2});
        EXPECT_EQ(s.trade->Shelf(2).SlotCount(), 0);
        EXPECT_EQ(s.notifier.Take(),
                  c.resent ? std::vector<std::string>{c.resent} : std::vector<std::string>{});
    }
}

TEST(Shop, OnlyTheCustomersOwnItemsAreTakenFromTheBasket) {
    // Index 0 is the customer's 2 swords, index 1 the shop's potion, and 2 and -1 lie outside the
    // basket. The count must be from 1 to the size of the stack.
    const struct {
        int index, n;
        bool taken;
    } cases[] = {
        {0, 1, true},   {0, 2, true},  {0, 0, false}, {0, 3, false},
        {0, -1, false}, {1, 1, false}, {2, 1, false}, {-1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + ", " + std::to_string(c.n));
        ShopScene s;
        s.Stock(4, kItemPotion, 1, 3, 10);
        Player& p = s.NewPlayer(17, 0);
        Unit& customer = s.NewUnit(&p);
        ASSERT_TRUE(s.trade->Enter(customer));
        s.Offer(customer, kItemWeapon, 1, 2, 5);
        s.trade->Move(customer, kPage4, 0, kBasket, 100, 1);
        ItemList& basket = s.trade->FindInstance(customer)->Basket();

        const std::unique_ptr<Item> item = s.trade->TakeFromBasket(customer, c.index, c.n);
        if (c.taken) {
            ASSERT_NE(item, nullptr);
            // Taking 1 of 2 splits the stack and leaves 1 in the basket; taking 2 removes the
            // stack, so the potion moves up to the front. Both ways the item handed out keeps its
            // owner.
            EXPECT_EQ(item->count, c.n);
            EXPECT_EQ(item->Owner(), &p);
            EXPECT_EQ(Describe(basket), c.n == 2 ? "10x1" : "5x1*, 10x1");
        } else {
            EXPECT_EQ(item, nullptr);
            EXPECT_EQ(Describe(basket), "5x2*, 10x1");
        }
    }
}

TEST(Shop, CancellingReturnsEveryItemOfTheBasket) {
    ShopScene s;
    Item* potions = s.Stock(4, kItemPotion, 1, 3, 10);
    Player& p = s.NewPlayer(17, 0);
    Player& q = s.NewPlayer(18, 0);
    Unit& customer = s.NewUnit(&p);
    ASSERT_TRUE(s.trade->Enter(customer));
    ASSERT_TRUE(s.trade->Enter(s.NewUnit(&q)));
    // Takes the whole stack. Its slot stays on the shelf with count 0 while the views show it, so
    // the cancelled potions rejoin the same item and the pointer is still good.
    s.trade->Move(customer, kPage4, 0, kBasket, 0, 3);
    s.Offer(customer, kItemWeapon, 1, 2, 5);
    s.notifier.Take();

    s.trade->Cancel(customer);
    EXPECT_EQ(potions->count, 3);
    EXPECT_EQ(Describe(*customer.bag), "5x2*");
    EXPECT_EQ(customer.load, 2); // half the pack's weight of 4
    EXPECT_TRUE(s.trade->FindInstance(customer)->Basket().IsEmpty());
    // Both sides are told: the customer's player gets the empty basket and all pages, then the
    // other player gets the pages, and the money and the unit follow. The money is sent although
    // cancelling doesn't change it.
    EXPECT_EQ(s.notifier.Take(),
              (std::vector<std::string>{"SendShopTable 17 4 0", "SendShopStock 17 -1",
                                        "SendShopStock 18 -1", "SendEvent 103 0 0",
                                        "SendUnitUpdate 0 0xA08000"}));
}

// --- Pages and restocks

TEST(Shop, EachItemHasItsPage) {
    ShopScene s;
    // The kind comes first: potions, scrolls and books go to page 4, magic or not. Of the rest,
    // anything with an effect goes to page 3, plain weapons to 2 and plain armour to 1. An item
    // that fits none of these also goes to page 3, with a line on the console.
    const struct {
        BYTE kind;
        bool magic;
        int page;
        bool strange;
    } cases[] = {
        {kItemPotion, false, 4, false}, {kItemPotion, true, 4, false},
        {kItemScroll, true, 4, false},  {kItemBook, true, 4, false},
        {kItemWeapon, false, 2, false}, {kItemArmour, false, 1, false},
        {kItemWeapon, true, 3, false},  {kItemArmour, true, 3, false},
        {kItemOther, true, 3, false},   {kItemOther, false, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.magic ? " with magic" : ""));
        s.console.lines.clear();
        const std::unique_ptr<Item> item = s.MakeItem(c.kind, 1, 1, 10, c.magic);
        EXPECT_EQ(ShopPageOf(*item, &s.world), c.page);
        EXPECT_EQ(s.console.lines,
                  c.strange ? std::vector<std::string>{"Item of strange type is returned to shop - "
                                                       "placed to Magic Items"}
                            : std::vector<std::string>{});
    }
}

TEST(Shop, RestocksFillEveryPageFromItemGeneration) {
    ShopScene s(true);
    ASSERT_TRUE(s.loaded) << "the build writes World/Data/Data.bin";
    // The price limit is set before the restock, which generates the goods.
    s.trade->SetMaxPrice(5000);
    ASSERT_TRUE(s.trade->Restock());
    for (int page = 1; page <= kShopPages; ++page) {
        SCOPED_TRACE(page);
        const CMultiShopShelf& shelf = s.trade->Shelf(page);
        EXPECT_GT(shelf.SlotCount(), 0);
        for (int i = 0; i < shelf.SlotCount(); ++i) {
            const Item* item = shelf.SlotAt(i);
            // Generated goods must stand on the page ShopPageOf gives, as potions moved back from
            // a basket go to that page and not to the one they came from.
            EXPECT_EQ(ShopPageOf(*item), page) << item->typeId;
            EXPECT_GE(item->count, 1);
        }
    }
    // The potions: one stack of each, 51 to 100.
    int potions = 0;
    for (int i = 0; i < s.trade->Shelf(4).SlotCount(); ++i) {
        const Item* item = s.trade->Shelf(4).SlotAt(i);
        if (item->itemKind != kItemPotion)
            continue;
        ++potions;
        EXPECT_GE(item->count, 51);
        EXPECT_LE(item->count, 100);
    }
    EXPECT_EQ(potions, 6);
    EXPECT_TRUE(s.console.lines.empty());

    // Not while a customer is inside.
    Player& p = s.NewPlayer(17, 0);
    Unit& customer = s.NewUnit(&p);
    ASSERT_TRUE(s.trade->Enter(customer));
    const Item* first = s.trade->Shelf(1).SlotAt(0);
    // A refused restock leaves the shelves as they were: the same item is still first on page 1,
    // so the views inside don't lose what they refer to.
    EXPECT_FALSE(s.trade->Restock());
    EXPECT_EQ(s.trade->Shelf(1).SlotAt(0), first);
}

TEST(Shop, TheFirstCustomerOfAnEmptyShopRestocksIt) {
    ShopScene s(true);
    ASSERT_TRUE(s.loaded) << "the build writes World/Data/Data.bin";
    s.trade->SetMaxPrice(1000);
    Player& p = s.NewPlayer(17, 0);
    Unit& customer = s.NewUnit(&p);
    // The scene on the sample tables puts no armour on page 1, so the shop is empty here. The
    // restock has to come before the view is made, or the customer would see empty pages.
    ASSERT_TRUE(s.trade->Enter(customer));
    EXPECT_GT(s.trade->Shelf(1).SlotCount(), 0);
    EXPECT_EQ(Counts(s.trade->FindInstance(customer)->Shelf(1)), Counts(s.trade->Shelf(1)));
}

TEST(Shop, RestocksFallDueEvery180RoundsOfAMultiplayerMission) {
    // A round is due when it is a multiple of 180, so 0 and 360 are due and 179 is not. Outside a
    // multiplayer mission 180 brings nothing, and a customer inside puts the restock off.
    const struct {
        const char* name;
        bool multiplayer;
        DWORD round;
        bool customerInside;
        bool restocked;
    } cases[] = {
        {"single player", false, 180, false, false},
        {"not yet", true, 179, false, false},
        {"due", true, 180, false, true},
        {"the first round", true, 0, false, true},
        {"due with a customer inside", true, 360, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShopScene s(true);
        ASSERT_TRUE(s.loaded) << "the build writes World/Data/Data.bin";
        s.trade->SetMaxPrice(1000);
        // A mark that no restock keeps.
        s.Stock(1, kItemArmour, 31, 1, 1)->typeId = 0xFFFF;
        // An empty page counts as not marked, so the test for null must come first. The marked
        // stack also keeps page 1 filled, so that the customer's entry doesn't restock the shop by
        // itself.
        const auto marked = [&s] {
            const Item* first = s.trade->Shelf(1).SlotAt(0);
            return first && first->typeId == 0xFFFF;
        };
        Player& p = s.NewPlayer(17, 0);
        Unit& customer = s.NewUnit(&p);
        if (c.customerInside) {
            ASSERT_TRUE(s.trade->Enter(customer));
        }
        s.world.multiplayerMission = c.multiplayer;
        s.world.roundCounter = c.round;

        // With a customer inside, this call only leaves the restock waiting; the mark must still
        // be there afterwards.
        s.trade->Tick();
        EXPECT_EQ(!marked(), c.restocked);
        if (c.customerInside) {
            // Due all the same: the last customer to leave sees it done.
            s.trade->Leave(customer);
            EXPECT_FALSE(marked());
        }
    }
}
