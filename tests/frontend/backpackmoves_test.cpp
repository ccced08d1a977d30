// Items and money dragged out of the backpack strip and dropped on each target, in a
// single-player battle with the game's own host: after each row the host and the client agree
// on the hero's bag, its worn items and the money, and the pieces on the hero, on the ground and
// the money moved by exactly what the row moved. A client that sends moves of items, counts and
// money it does not have is refused with nothing changed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "battle/backpackpanel.h"
#include "battle/clientitem.h"
#include "battle/clientunit.h"
#include "battle/infowindow.h"
#include "battle/itemcontainer.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/texttable.h"
#include "frontend/amountdialog.h"
#include "frontend/frontendcommands.h"
#include "host/shellhost.h"
#include "net/netmsg.h"
#include "tests/frontend/hostsession.h"
#include "tests/support/goldenpicture.h"
#include "world/lists/itemlist.h"
#include "world/lists/sacklist.h"
#include "world/objects/item.h"
#include "world/objects/itemmaking.h"
#include "world/objects/player.h"
#include "world/objects/sack.h"
#include "world/objects/unit.h"

namespace frontend_test {
namespace {

// What one side knows of the hero: its bag in order, its worn items by slot and the money.
struct Side {
    // Type code and count of each stack. The order counts too: the same items in another order
    // make the two sides unequal.
    std::vector<std::pair<int, int>> bag;
    // Twelve codes on the host's side: the weapon, the shield, then body parts 3 to 12; 0 stands
    // for an empty slot. The client's list must have the same length and order, or the comparison
    // fails.
    std::vector<int> worn;
    long money = 0;
    bool operator==(const Side&) const = default;
};

std::string Describe(const Side& s) {
    std::string t = "bag";
    for (auto [code, count] : s.bag)
        t += " " + std::to_string(code) + "x" + std::to_string(count);
    t += " worn";
    for (int code : s.worn)
        t += " " + std::to_string(code);
    return t + " money " + std::to_string(s.money);
}

// GoogleTest finds this overload by the argument's namespace and prints a readable side when a
// comparison fails, in place of raw bytes.
void PrintTo(const Side& s, std::ostream* os) {
    *os << Describe(s);
}

class BackpackMoves : public HostSession {
protected:
    void SetUp() override {
        // Saved before the base class sets up, so that TearDown can put back the services as they
        // were before this fixture touched them.
        m_services = AppServices();
        HostSession::SetUp();
        AppServices().currentMission = [] { return 1; };
        AppServices().gameCommands = RunFrontEndCommand;
        // Set before StartBattle runs, which looks up the info window and the backpack panel and
        // stops if either is absent.
        adjustFactory = [](CScreenFactory& f) {
            f.amountDialog = [](LONG id, LONG x, LONG y) -> CPanel* {
                return new CAmountDialog(id, x, y);
            };
            f.backpackPanel = [](LONG id, const RECT& r) -> CPanel* {
                return new CBackpackPanel(id, r);
            };
            f.infoWindow = [](LONG id, const RECT& r) -> CPanel* { return new CInfoWindow(id, r); };
        };
    }
    void TearDown() override {
        // The session ends while this test's services are still in place; only then are the saved
        // ones restored.
        HostSession::TearDown();
        AppServices() = m_services;
    }
    // The battle on the first campaign map with the hero selected, a stack of 300 potions and
    // a sword in its bag, and 1500 gold.
    void StartBattle() {
        LoadItemNames();
        ASSERT_NO_FATAL_FAILURE(StartCommandLineBattle("-nameBob"));
        platform::DiscardAllMessages();
        Step(4);
        player = Host().GetWorld().Players().FindByName("Bob");
        ASSERT_NE(player, nullptr);
        hero = player->hero.Get();
        ASSERT_NE(hero, nullptr);
        std::unique_ptr<Item> potions = FindItem(Host().GetWorld(), "Potion Small Healing");
        ASSERT_NE(potions, nullptr);
        // More than the 255 pieces that one move carries, so a later row can show that a move is
        // cut to that limit.
        potions->count = 300;
        hero->Bag().Add(std::move(potions));
        std::unique_ptr<Item> sword = FindItem(Host().GetWorld(), "Iron Long Sword");
        ASSERT_NE(sword, nullptr);
        hero->Bag().Add(std::move(sword));
        // Adds the difference, so the hero's player ends at 1500 whatever it started with: from
        // 200 it adds 1300.
        player->AddMoney(1500 - player->money, 0);
        // The items were put straight into the host's bag, so the client is told of the bag here;
        // the steps that follow let it read the update.
        Host().GetWorld().Notifier().SendUnitUpdate(*hero, nullptr, UnitBag);
        Step(2);
        clientHero = dynamic_cast<CUnit*>(testView().HeroUnit());
        ASSERT_NE(clientHero, nullptr);
        clientHero->SetSelected(1);
        testView().CountPlayerObjects();
        info = FindInfoWindow();
        ASSERT_NE(info, nullptr);
        info->view = &testView();
        ASSERT_NE(FindBackpackPanel(), nullptr);
        Pack().BindToUnit(clientHero->id);
        // The rows measure changes from an agreed start. A difference already present here would
        // otherwise show up as a failure of the first row.
        ASSERT_EQ(Client(), HostSide()) << Describe(Client()) << " / " << Describe(HostSide());
    }
    // The cast is unchecked: it holds only while the world's host is the game server running in
    // this process.
    CGameServer& Host() { return static_cast<CGameServerHost*>(WorldHost)->Server(); }
    // The host ticks first and the client then reads its messages, so what a tick sends is handled
    // in the same round.
    void Step(int n) {
        for (int i = 0; i < n; ++i) {
            WorldHost->Tick();
            testView().HandleServerMessages(0);
        }
    }
    CBackpackPanel& Pack() { return *FindBackpackPanel(); }

    // Reads the host's own objects directly, without going through messages, so it is the measure
    // that the client's copy is held against.
    Side HostSide() {
        Side s;
        ItemList::Iter it;
        for (Item* item = it.First(hero->Bag()); item; item = it.Next())
            s.bag.emplace_back(item->typeId, item->count);
        s.worn.push_back(hero->weapon ? hero->weapon->typeId : 0);
        s.worn.push_back(hero->shield ? hero->shield->typeId : 0);
        // Part 3 lands at index 2 of the list and part 12 at index 11. A part without a slot and a
        // slot without an item both give 0.
        for (int part = 3; part <= 12; ++part) {
            std::unique_ptr<Item>* slot = hero->WornSlot(part);
            s.worn.push_back(slot && *slot ? (*slot)->typeId : 0);
        }
        s.money = player->money;
        return s;
    }
    // The client keeps the money as one more record among the hero's items. That record is checked
    // against the player's gold and left out of the bag, since the host's bag has no counterpart
    // to it. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    Side Client() {
        Side s;
        for (const auto& item : clientHero->items) {
            if (item->type == ItemCodeMoney)
                EXPECT_EQ(item->count, testView().OwnPlayer()->gold) << "the money record";
            else
                s.bag.emplace_back(item->type, item->count);
        }
        for (const auto& item : clientHero->wornItems)
            s.worn.push_back(item ? item->type : 0);
        s.money = testView().OwnPlayer()->gold;
        return s;
    }
    // Pieces on the hero and on the ground, and the gold on the ground.
    struct Pieces {
        int hero = 0, ground = 0, groundGold = 0;
    };
    // Counts on the host's side alone. A stack counts by its pieces and a worn item as one, so 300
    // potions and a sword in the bag make 301, and still 301 once the sword is in the hand.
    Pieces Count() {
        Pieces p;
        const Side s = HostSide();
        for (auto [code, count] : s.bag)
            p.hero += count;
        for (int code : s.worn)
            p.hero += code != 0;
        SackList::Iter it;
        for (Sack* sack = it.First(Host().GetWorld().Sacks()); sack; sack = it.Next()) {
            p.groundGold += sack->gold;
            // A sack may hold gold alone and then has no item list.
            if (sack->contents) {
                ItemList::Iter items;
                for (Item* item = items.First(*sack->contents); item; item = items.Next())
                    p.ground += item->count;
            }
        }
        return p;
    }
    // Position of the first such item in the client's list, or -1. The rows call it when they run,
    // not when the table is built, because earlier rows reorder the bag.
    int IndexOf(WORD code) const {
        for (size_t i = 0; i < clientHero->items.size(); ++i)
            if (clientHero->items[i]->type == code)
                return static_cast<int>(i);
        return -1;
    }
    // Makes an item just to read its type code and frees it on return; an unknown name gives 0.
    WORD CodeOf(const char* name) {
        std::unique_ptr<Item> item = FindItem(Host().GetWorld(), name);
        return item ? item->typeId : 0;
    }

    Player* player = nullptr;
    Unit* hero = nullptr;
    CUnit* clientHero = nullptr;
    CInfoWindow* info = nullptr;
    CAppServices m_services;
};

TEST_F(BackpackMoves, EachDragEndsWithBothSidesAgreeing) {
    StartBattle();
    const WORD potion = CodeOf("Potion Small Healing");
    const WORD sword = CodeOf("Iron Long Sword");
    CMainWindow& w = *window;
    struct Row {
        const char* what;
        std::function<void()> act;
        int hero, ground, gold, money; // the changes
        std::function<bool()> check;   // what else the host shows
    };
    // The rows share one battle and run in order, each from the state the last one left: the sword
    // must be on the hand before the row that takes it off.
    const std::vector<Row> rows = {
        {"one potion within the bag, to the front",
         [&] {
             ASSERT_TRUE(Pack().BeginDrag(IndexOf(potion), 1));
             Pack().Drop(0);
         },
         0, 0, 0, 0, nullptr},
        {"the sword onto the weapon hand",
         [&] {
             ASSERT_TRUE(Pack().BeginDrag(IndexOf(sword), 1));
             EXPECT_EQ(info->DropItem(0), DropOutcome::PutOn);
         },
         0, 0, 0, 0, [&] { return hero->weapon && hero->weapon->typeId == sword; }},
        {"the sword off the hand into the bag",
         [&] {
             std::unique_ptr<CClientItem> item = info->TakeItem(0);
             ASSERT_TRUE(item);
             // The window's drag takes the raw pointer, so the unique_ptr gives the item up here.
             w.BeginDragItem(item.release(), static_cast<CItemContainer*>(info),
                             "graphics\\cursors\\backpack\\sprites.16a", 0);
             Pack().Drop(-1);
         },
         0, 0, 0, 0, [&] { return !hero->weapon || hero->weapon->typeId != sword; }},
        {"a stack of 300 with Shift onto the ground: one move's worth",
         [&] {
             // Asks for all 300, but 255 leave the bag and 45 of them stay for the potion rows
             // below.
             ASSERT_TRUE(Pack().BeginDrag(IndexOf(potion), 300));
             testView().DropDraggedItem(0, 0);
         },
         -255, 255, 0, 0, nullptr},
        {"1000 gold onto the ground",
         [&] {
             // The money record is the last of the client's items, so its index is the size less
             // one.
             const int money = static_cast<int>(clientHero->items.size()) - 1;
             ASSERT_TRUE(Pack().BeginDrag(money, 1000));
             testView().DropDraggedItem(0, 0);
         },
         0, 0, 1000, -1000, nullptr},
        {"gold dropped back on the backpack",
         [&] {
             const int money = static_cast<int>(clientHero->items.size()) - 1;
             // Only 500 of the 1500 gold is left after the row before, so this asks for more than
             // there is; the drag must still start and the money end unchanged.
             ASSERT_TRUE(Pack().BeginDrag(money, 1000));
             Pack().Drop(0);
         },
         0, 0, 0, 0, nullptr},
        {"a potion let go where nothing takes it",
         [&] {
             ASSERT_TRUE(Pack().BeginDrag(IndexOf(potion), 1));
             ReturnDraggedItem();
         },
         0, 0, 0, 0, nullptr},
        {"a potion on the body: it is drunk",
         [&] {
             ASSERT_TRUE(Pack().BeginDrag(IndexOf(potion), 1));
             EXPECT_EQ(info->DropItem(4), DropOutcome::OnePieceOn);
         },
         -1, 0, 0, 0, nullptr},
        // A crafted client: moves of what it does not have.
        {"an index past the bag", [&] { testView().SendBlock34(2, 60, 2, 0, 1); }, 0, 0, 0, 0,
         nullptr},
        {"more than the stack holds",
         [&] { testView().SendBlock34(2, IndexOf(potion), 3, 0, 255); }, 0, 0, 0, 0, nullptr},
        {"an empty body slot", [&] { testView().SendBlock34(1, 6, 2, 0, 1); }, 0, 0, 0, 0, nullptr},
        {"a body slot past the last", [&] { testView().SendBlock34(1, 40, 2, 0, 1); }, 0, 0, 0, 0,
         nullptr},
        {"a place that does not exist", [&] { testView().SendBlock34(9, 0, 2, 0, 1); }, 0, 0, 0, 0,
         nullptr},
        {"more gold than the player has", [&] { testView().SendEvent35(999999, 0); }, 0, 0, 0, 0,
         nullptr},
        {"no gold", [&] { testView().SendEvent35(0, 0); }, 0, 0, 0, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Pieces before = Count();
        const long money = HostSide().money;
        row.act();
        // Checked before the host has ticked: the drag must end with the drop itself, not with the
        // host's answer.
        EXPECT_EQ(w.DragItem, nullptr) << "the drag ended";
        // Gives the request time to reach the host and the result time to come back before the two
        // sides are compared.
        Step(3);
        const Pieces after = Count();
        EXPECT_EQ(after.hero - before.hero, row.hero);
        EXPECT_EQ(after.ground - before.ground, row.ground);
        EXPECT_EQ(after.groundGold - before.groundGold, row.gold);
        EXPECT_EQ(HostSide().money - money, row.money);
        EXPECT_EQ(Client(), HostSide()) << Describe(Client()) << " / " << Describe(HostSide());
        if (row.check) {
            EXPECT_TRUE(row.check());
        }
    }
}

// A stack carried over a full strip: once the drag has started the strip draws no cell while
// only the pointer moves, and what it shows is what a whole drawing shows.
TEST_F(BackpackMoves, ADragOverTheFullStripRedrawsOnlyWhatChanged) {
    StartBattle();
    // Five more kinds of item: a cell each.
    for (const char* name :
         {"Iron Short Sword", "Bronze Spear", "Iron Axe", "Wood Shield", "Leather Cap"}) {
        std::unique_ptr<Item> item = FindItem(Host().GetWorld(), name);
        ASSERT_NE(item, nullptr) << name;
        hero->Bag().Add(std::move(item));
    }
    Host().GetWorld().Notifier().SendUnitUpdate(*hero, nullptr, UnitBag);
    Step(2);
    Pack().BindToUnit(clientHero->id);
    // The potions, the sword, the five added kinds and the money record make at least eight.
    ASSERT_GT(clientHero->items.size(), 7u) << "more items than cells";
    const CRect strip = Pack().ScreenRect();
    Pack().Invalidate();
    Pack().Draw();
    const int potion = IndexOf(CodeOf("Potion Small Healing"));
    ASSERT_GE(potion, 0);
    ASSERT_LT(potion, 5) << "the stack is in a cell shown";
    ASSERT_TRUE(Pack().BeginDrag(potion, 5));
    Pack().Draw(); // the drag's start: the list was shown anew
    for (int step = 0; step < 12; ++step) {
        // The pointer goes along one row of the strip, from 40 to 403 pixels from its left edge.
        MousePointer.MoveTo(strip.left + 40 + step * 33, strip.top + 40);
        Pack().Draw();
        EXPECT_EQ(Pack().CellsDrawnLast(), 0) << step;
    }
    // Taken before the strip is invalidated, so it holds what the partial drawings left on the
    // screen.
    const testing_support::Picture kept = testing_support::CaptureBackBuffer(strip);
    Pack().Invalidate();
    Pack().Draw();
    // Proves that the second picture really was drawn anew; without it the comparison below could
    // match a picture with itself.
    EXPECT_GE(Pack().CellsDrawnLast(), 5);
    EXPECT_EQ(testing_support::CaptureBackBuffer(strip).rgb, kept.rgb);
    // Ends the drag still under way, so that no carried item is left when the session is torn
    // down.
    ReturnDraggedItem();
}

} // namespace
} // namespace frontend_test
