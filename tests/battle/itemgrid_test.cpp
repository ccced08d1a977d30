// The item grid: stacking, taking, scrolling, the drag rules and the moves its drops send to a
// host elsewhere, for a grid with a list of its own and one whose list the host keeps.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "battle/backpackpanel.h"
#include "battle/clientunit.h"
#include "battle/itemgrid.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "platform/ddraw.h"
#include "tests/battle/clientfixture.h"
#include "tests/net/nettest.h"
#include "tests/support/goldenpicture.h"

namespace battle_test {
namespace {

using nettest::Bytes;

// A grid of three cells across and one down, of a kind and with a list of either keeping.
class TestGrid : public CItemGrid {
public:
    // A kind of 2 with a list of its own lets the plain stacking and taking rules be tried without
    // a host, while hostKept switches the same grid to waiting for the host. The cell counts are
    // in place before Resize runs.
    TestGrid(int kind, bool hostKept)
        : CItemGrid(40, CRect(0, 0, 300, 90)), m_kind(kind), m_hostKept(hostKept) {
        m_columns = 3;
        m_rows = 1;
        Resize();
    }
    // The kind goes out as the source or target byte of an item move, so two grids in one test
    // need different kinds for their moves to be told apart.
    int GetKind() const override { return m_kind; }

protected:
    // With true, a drag or drop leaves the bound list as it is and the grid hides only the carried
    // part; with false the list changes at once.
    bool HostKeepsList() const override { return m_hostKept; }

private:
    int m_kind;
    bool m_hostKept;
};

// The result serves both as a record to put in a list and as the pattern that TakeItem looks for.
// The default kind of 2 matches the backpack's, and flags of 0 leave the item free to stack.
std::unique_ptr<CClientItem> Item(WORD code, LONG count = 1, BYTE flags = 0, int kind = 2,
                                  WORD id = 0) {
    auto item = std::make_unique<CClientItem>(id);
    item->type = code;
    item->count = count;
    item->flags = flags;
    item->containerKind = kind;
    return item;
}

constexpr WORD kPotion = 3585;
constexpr WORD kMana = 3588;
constexpr WORD kSword = 33026;
constexpr WORD kShield = 20998;

// The codes and counts of a list.
std::vector<std::pair<WORD, LONG>> Contents(const CClientItems& list) {
    // The result is a copy by value, so a test can take it before a drag and compare it
    // afterwards. Flags, ids and container kinds are left out and need a check of their own.
    std::vector<std::pair<WORD, LONG>> out;
    for (const auto& item : list)
        out.emplace_back(item->type, item->count);
    return out;
}

// Tests of a local list need only Open() and a list of their own; those about drags and moves call
// OpenRemote first, because the drag rules look at the hero and the moves are read from the remote
// host's packets.
class ItemGridTest : public ClientTest {
protected:
    // The view of player 1 with its hero 7, selected, and a host elsewhere.
    void OpenRemote() {
        MountArchive("graphics.res");
        Open();
        auto own = std::make_unique<CPlayer>(1, 3);
        own->gold = 500;
        view().SetPlayer(1, std::move(own));
        view().SetOwnPlayer(1);
        auto hero = std::make_unique<StubObject>(7);
        hero->owner = 1;
        // The raw pointer is taken before the move, since the unique_ptr is empty once AddObject
        // has been given the hero.
        heroUnit = hero.get();
        view().AddObject(std::move(hero));
        heroUnit->SetSelected(1);
        view().CountPlayerObjects();
        view().SetHeroUnit(7);
        ConnectRemote();
        // Whatever connecting sent is dropped here, so the first call of Moves() sees nothing but
        // what the test itself caused.
        remote.sent.clear();
    }
    // The item moves sent since the last call, each without the tick that follows it.
    std::vector<Bytes> Moves() {
        std::vector<Bytes> out;
        const Bytes tick = nettest::Tick(1);
        // The packet is a copy, so cutting its tail leaves remote.sent alone. The size test comes
        // first because std::equal would otherwise run past the start of a packet shorter than the
        // tick. A packet holding just the tick ends up empty, hence the check before packet[0].
        // Messages of another type than 34 are skipped, yet the clear below discards them too.
        for (Bytes packet : remote.sent) {
            if (packet.size() >= tick.size() &&
                std::equal(tick.rbegin(), tick.rend(), packet.rbegin()))
                packet.resize(packet.size() - tick.size());
            if (!packet.empty() && packet[0] == 34)
                out.push_back(packet);
        }
        remote.sent.clear();
        return out;
    }
    // Builds the ten bytes expected on the wire: type 34, the hero's id 7 as a low and a high
    // byte, both container kinds, both places with the low byte first, and the count in one byte.
    // Move(2, 1, 2, 0, 255) gives 34, 7, 0, 2, 2, 1, 0, 0, 0, 255.
    static Bytes Move(BYTE from, WORD fromIndex, BYTE to, WORD toIndex, BYTE count) {
        return {34,
                7,
                0,
                from,
                to,
                BYTE(fromIndex),
                BYTE(fromIndex >> 8),
                BYTE(toIndex),
                BYTE(toIndex >> 8),
                count};
    }

    // Not owned: the object is handed to the view, so this pointer is good only as long as the
    // view keeps it. It is null until one of the open helpers or a test sets it.
    StubObject* heroUnit = nullptr;
};

// The return value is the place where the item ended up, not the place asked for. Since inserts at
// the front push the rest along, the potions that began at 0 stand at 3 in the final list.
TEST_F(ItemGridTest, LikeItemsStackAndMagicOnesNever) {
    Open();
    TestGrid grid(2, false);
    CClientItems list;
    grid.SetItemList(&list);
    EXPECT_EQ(grid.InsertItem(Item(ItemCodeMoney, 0), -1), 0);
    EXPECT_EQ(grid.InsertItem(Item(kPotion, 2), -1), 0) << "before the money";
    EXPECT_EQ(grid.InsertItem(Item(kSword), 7), 1) << "past the end: before the money";
    EXPECT_EQ(grid.InsertItem(Item(kPotion, 3), 2), 0) << "stacks on the potions";
    EXPECT_EQ(grid.InsertItem(Item(kShield, 1, CItemGrid::MagicFlag), 0), 0);
    EXPECT_EQ(grid.InsertItem(Item(kShield, 1, CItemGrid::MagicFlag), 0), 0)
        << "an identical magic record does not stack";
    // This potion has kind 4 and the stack in the list kind 2, so it gets a cell of its own
    // although code and flags agree.
    EXPECT_EQ(grid.InsertItem(Item(kPotion, 1, 0, 4), 0), 0) << "another container kind";
    EXPECT_EQ(Contents(list), (std::vector<std::pair<WORD, LONG>>{{kPotion, 1},
                                                                  {kShield, 1},
                                                                  {kShield, 1},
                                                                  {kPotion, 5},
                                                                  {kSword, 1},
                                                                  {ItemCodeMoney, 0}}));
    EXPECT_EQ(grid.AddItem(Item(kMana)), 6) << "appended after the money";
    // Place 4 holds the single sword, so the two new ones join it and the count becomes 3; AddItem
    // looks for a stack before it appends.
    EXPECT_EQ(grid.AddItem(Item(kSword, 2)), 4);
    EXPECT_EQ(list[4]->count, 3);

    // A grid that was given no list refuses with -1 instead of a place.
    CItemGrid none;
    EXPECT_EQ(none.AddItem(Item(kSword)), -1);
    EXPECT_EQ(none.InsertItem(Item(kSword), 0), -1);
}

TEST_F(ItemGridTest, TakingLeavesTheRestAndMoneyKeepsItsCell) {
    Open();
    TestGrid grid(2, false);
    CClientItems list;
    grid.SetItemList(&list);
    grid.AddItem(Item(kPotion, 5, 0, 2, 11));
    grid.AddItem(Item(kSword, 1, 0, 2, 12));
    grid.AddItem(Item(ItemCodeMoney, 300));

    // The pattern has id 0 and count 1 while the stack has id 11 and count 5, so neither takes
    // part in the match. How many to take comes from the second argument: 5 less 2 leaves 3.
    std::unique_ptr<CClientItem> two = grid.TakeItem(*Item(kPotion), 2);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->count, 2);
    EXPECT_EQ(list[0]->count, 3);
    std::unique_ptr<CClientItem> rest = grid.TakeItem(*Item(kPotion), 3);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->count, 3);
    EXPECT_EQ(list.size(), 2u) << "the stack left the list";
    // Unlike the potions, which left the list when their count ran out, money taken down to
    // nothing keeps its record, so the size stays 2.
    std::unique_ptr<CClientItem> money = grid.TakeItem(*Item(ItemCodeMoney), 300);
    ASSERT_TRUE(money);
    EXPECT_EQ(money->count, 300);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->count, 0) << "the money record stays with nothing";
    // An item that is not in the list yields null and changes nothing.
    EXPECT_FALSE(grid.TakeItem(*Item(kMana), 1));

    // The new stack lands behind the empty money record, which is why list.back() below is the
    // mana.
    grid.AddItem(Item(kMana, 2, 0, 2, 13));
    std::unique_ptr<CClientItem> one = grid.TakeOneById(13);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->count, 1);
    EXPECT_EQ(list.back()->count, 1);
    // Taking the last piece by id removes the record, so the same id finds nothing the second
    // time.
    std::unique_ptr<CClientItem> sword = grid.TakeOneById(12);
    ASSERT_TRUE(sword);
    EXPECT_EQ(sword->type, kSword);
    EXPECT_FALSE(grid.TakeOneById(12));
}

TEST_F(ItemGridTest, ScrollingKeepsTheVisibleCellsFilled) {
    Open();
    TestGrid grid(-1, false);
    CClientItems list;
    grid.SetItemList(&list);
    // Five items in three cells allow a first visible place of at most 5 - 3 = 2, which is where
    // the second step forward arrives and where SetScroll(99) is held.
    for (WORD c : {kPotion, kMana, kSword, kShield, WORD(3599)})
        grid.AddItem(Item(c));
    grid.ScrollForward();
    grid.ScrollForward();
    EXPECT_EQ(grid.FirstVisible(), 2);
    grid.ScrollForward();
    EXPECT_EQ(grid.FirstVisible(), 2) << "the last cell shows the last item";
    grid.ScrollBack();
    EXPECT_EQ(grid.FirstVisible(), 1);
    grid.SetScroll(99);
    EXPECT_EQ(grid.FirstVisible(), 2);
    // The list is shortened behind the grid's back, so the stored position of 2 is stale until
    // ClampScroll runs. With two items for three cells the limit would be negative and is held at
    // 0.
    list.resize(2);
    grid.ClampScroll();
    EXPECT_EQ(grid.FirstVisible(), 0) << "a list shorter than the cells starts at 0";
    grid.ScrollBack();
    EXPECT_EQ(grid.FirstVisible(), 0);

    // Each owner keeps its own position.
    int ownerFirst = 1;
    list.clear();
    for (WORD c : {kPotion, kMana, kSword, kShield})
        grid.AddItem(Item(c));
    // From here the position is read from and written to ownerFirst. Four items in three cells
    // give a limit of 1, so it starts at the end.
    grid.SetFirstVisiblePointer(&ownerFirst);
    grid.ScrollForward();
    EXPECT_EQ(ownerFirst, 1) << "already at the end";
    grid.ScrollBack();
    EXPECT_EQ(ownerFirst, 0);
    // The grid outlives ownerFirst, which was declared after it, so the pointer is taken back
    // before the variable goes.
    grid.SetFirstVisiblePointer(nullptr);
}

TEST_F(ItemGridTest, DragsFollowTheRulesOfTheHero) {
    OpenRemote();
    TestGrid grid(2, false);
    CClientItems list;
    grid.SetItemList(&list);
    grid.AddItem(Item(kSword));
    grid.AddItem(Item(kPotion, 400));

    EXPECT_FALSE(grid.BeginDrag(5, 1)) << "off the list";
    // The strike action blocks weapons alone: the sword is refused, while the potions in the next
    // step can still be dragged.
    heroUnit->shownAction = CommandStrike;
    EXPECT_FALSE(grid.BeginDrag(0, 1)) << "a weapon while striking";
    // The request for 1000 is cut first by the stack of 400 and then by MaxMoveCount, since a move
    // message has one byte for the count. This list is the grid's own, so it shrinks at once.
    CClientItem* potion = grid.BeginDrag(1, 1000);
    ASSERT_TRUE(potion) << "other items while striking";
    EXPECT_EQ(potion->count, CItemGrid::MaxMoveCount) << "no more than one move can carry";
    EXPECT_EQ(list[1]->count, 400 - CItemGrid::MaxMoveCount);
    EXPECT_FALSE(grid.BeginDrag(0, 1)) << "another drag is in progress";
    // The carried part joins the stack it came from, so the list is back to two records and not
    // three.
    ReturnDraggedItem();
    EXPECT_EQ(list[1]->count, 400) << "a drag nothing took comes back";
    heroUnit->shownAction = 0;
    // The action was reset just before, so the owner is the one thing left that can refuse this
    // drag.
    heroUnit->owner = 2;
    EXPECT_FALSE(grid.BeginDrag(0, 1)) << "another player's hero";
    EXPECT_EQ(Contents(list), (std::vector<std::pair<WORD, LONG>>{{kSword, 1}, {kPotion, 400}}));
    EXPECT_TRUE(Moves().empty());
}

TEST_F(ItemGridTest, DropsBetweenGridsSendEachMoveOnce) {
    OpenRemote();
    TestGrid shelf(5, false), otherShelf(6, false), basket(4, false);
    CClientItems a, b, c;
    shelf.SetItemList(&a);
    otherShelf.SetItemList(&b);
    basket.SetItemList(&c);
    shelf.AddItem(Item(kSword, 1, 0, 5));
    shelf.AddItem(Item(kPotion, 3, 0, 5));

    // Within one shop panel: local only.
    ASSERT_TRUE(shelf.BeginDrag(1, 3));
    EXPECT_EQ(shelf.Drop(0), 0);
    EXPECT_TRUE(Moves().empty());
    EXPECT_EQ(Contents(a), (std::vector<std::pair<WORD, LONG>>{{kPotion, 3}, {kSword, 1}}));
    // One piece back onto its own stack.
    ASSERT_TRUE(shelf.BeginDrag(0, 1));
    // The drop asks for place 1 but returns 0: the piece rejoins the two potions left at 0 instead
    // of taking a cell next to the sword.
    EXPECT_EQ(shelf.Drop(1), 0);
    EXPECT_EQ(Contents(a), (std::vector<std::pair<WORD, LONG>>{{kPotion, 3}, {kSword, 1}}));
    // To another panel: reported with the source and target places.
    ASSERT_TRUE(shelf.BeginDrag(0, 1));
    // The basket is empty, so a drop at -1 lands at 0, and 0 is what the message carries. The drop
    // at 3 on the other empty shelf below is reported as 0 in the same way.
    EXPECT_EQ(basket.Drop(-1), 0);
    EXPECT_EQ(Moves(), (std::vector<Bytes>{Move(5, 0, 4, 0, 1)}));
    ASSERT_TRUE(shelf.BeginDrag(0, 2));
    EXPECT_EQ(otherShelf.Drop(3), 0);
    EXPECT_EQ(Moves(), (std::vector<Bytes>{Move(5, 0, 6, 0, 2)}));
    EXPECT_EQ(basket.Drop(0), -1) << "nothing dragged";
    EXPECT_EQ(Contents(a), (std::vector<std::pair<WORD, LONG>>{{kSword, 1}}));
    EXPECT_EQ(Contents(b), (std::vector<std::pair<WORD, LONG>>{{kPotion, 2}}));
}

TEST_F(ItemGridTest, AHostKeptListChangesOnlyWithTheHostsAnswer) {
    OpenRemote();
    TestGrid pack(2, true);
    // The grid is bound to the hero before the items are pushed and still sees them, so it reads
    // the hero's live list. Binding again further down plays the part of the host's answer.
    pack.SetOwner(heroUnit);
    heroUnit->items.push_back(Item(kSword));
    heroUnit->items.push_back(Item(kPotion, 300));
    heroUnit->items.push_back(Item(ItemCodeMoney, 500));
    const auto before = Contents(heroUnit->items);

    // A stack moved within the pack: one byte's worth, the list as it was until the host
    // answers; the cell hides what went.
    CClientItem* carried = pack.BeginDrag(1, 300);
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->count, 255);
    EXPECT_EQ(pack.ShownCount(1), 45);
    EXPECT_EQ(pack.Drop(0), 0);
    EXPECT_EQ(Moves(), (std::vector<Bytes>{Move(2, 1, 2, 0, 255)}));
    EXPECT_EQ(Contents(heroUnit->items), before);
    EXPECT_EQ(pack.ShownCount(1), 45) << "until the host answers";
    pack.SetOwner(heroUnit); // the host's list
    EXPECT_EQ(pack.ShownCount(1), 300);

    // Dropped back on its own cell, or let go where nothing takes it: nothing is sent.
    ASSERT_TRUE(pack.BeginDrag(0, 1));
    EXPECT_TRUE(pack.IsCarriedWhole(0));
    EXPECT_EQ(pack.Drop(0), 0);
    ASSERT_TRUE(pack.BeginDrag(0, 1));
    ReturnDraggedItem();
    EXPECT_FALSE(pack.IsCarriedWhole(0));

    // Money: the cell shows the player's money less the drag; money never goes as a move.
    CClientItem* money = pack.BeginDrag(2, 1000);
    ASSERT_TRUE(money);
    EXPECT_EQ(money->count, 500) << "no more than the player has";
    EXPECT_EQ(pack.ShownCount(2), 0);
    EXPECT_EQ(pack.Drop(0), 2);
    EXPECT_EQ(pack.ShownCount(2), 500);
    EXPECT_TRUE(Moves().empty());
    EXPECT_EQ(Contents(heroUnit->items), before);
    EXPECT_EQ(view().OwnPlayer()->gold, 500);
}

// The backpack strip of the main window, bound to the hero, on the headless display.
class BackpackTest : public ItemGridTest {
protected:
    void SetUp() override {
        ItemGridTest::SetUp();
        MountArchive("main.res");
        MountArchive("patch.res");
        MountArchive("graphics.res");
        LoadGameTexts();
        LoadItemNames();
    }
    // The display goes first, while the fixture is still whole. This also covers a golden test
    // that stopped early with its display open; for tests that opened none, CloseDisplay returns
    // at once.
    void TearDown() override {
        CloseDisplay();
        FreeGameTexts();
        ItemGridTest::TearDown();
    }
    // The window of the size with the real backpack, the hero's items bound to it.
    void OpenPack(const char* commandLine = "") {
        window = std::make_unique<CMainWindow>(commandLine);
        CScreenFactory f;
        // The battle view installs its makers first and the recording panels then replace those
        // the backpack does not need. The factory must be handed over before CreateScreens, which
        // builds the panels from it.
        InstallBattleView(f);
        auto panel = [](LONG id, const RECT& rect) -> CPanel* {
            return new RecordingPanel(id, rect);
        };
        f.rightColumn = f.miniMap = f.commandPanel = f.infoWindow = f.structureInfo = panel;
        f.shop = f.quickItemBar = panel;
        window->SetScreenFactory(std::move(f));
        window->CreateScreens();
        window->RootControl->AddChild(window->BattleView);
        window->ScreenFlags = BattleShown;
        auto own = std::make_unique<CPlayer>(1, 3);
        own->gold = 12345;
        view().SetPlayer(1, std::move(own));
        view().SetOwnPlayer(1);
        auto hero = std::make_unique<StubObject>(7);
        hero->owner = 1;
        heroUnit = hero.get();
        view().AddObject(std::move(hero));
        heroUnit->SetSelected(1);
        view().CountPlayerObjects();
        view().SetHeroUnit(7);
        ASSERT_NE(FindBackpackPanel(), nullptr);
    }
    CBackpackPanel& Pack() { return *FindBackpackPanel(); }
    void FillHero() {
        // Clearing first makes the helper repeatable. The seven records stand at places 0 to 6
        // with the money last, and the tests below count on these places.
        heroUnit->items.clear();
        heroUnit->items.push_back(Item(kPotion, 12));
        heroUnit->items.push_back(Item(kSword));
        heroUnit->items.push_back(Item(kShield, 1, CItemGrid::MagicFlag));
        heroUnit->items.push_back(Item(kMana, 3));
        heroUnit->items.push_back(Item(3612)); // the documents
        heroUnit->items.push_back(Item(33036));
        heroUnit->items.push_back(Item(ItemCodeMoney, 12345));
        Pack().BindToUnit(7);
    }
    void OpenDisplay(bool format555) {
        platform::HeadlessVideoOptions options;
        options.format555 = format555;
        // The headless backend and its pixel format are chosen before InitDisplay, which opens the
        // display with them. Art and fonts are loaded after that, and the flag is set last, so a
        // failed start leaves nothing for CloseDisplay to undo.
        platform::UseHeadlessVideo(options);
        ASSERT_EQ(InitDisplay(), TRUE);
        SetDisplayPointerHooks(&m_noPointer);
        LoadInterfaceArt();
        LoadFonts();
        m_display = true;
    }
    void CloseDisplay() {
        // The golden test closes the display in each round and TearDown calls this again, so a
        // second call must do nothing.
        if (!m_display)
            return;
        FreeFonts();
        FreeInterfaceArt();
        SetDisplayPointerHooks(nullptr);
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
        m_display = false;
    }
    // The strip drawn over black.
    void DrawPack() {
        // The full screen width is blackened, not just the strip, because the pictures compared
        // cover that width and would otherwise keep pixels of the previous drawing.
        const CRect r = Pack().ScreenRect();
        LockBackBuffer();
        FillRect(0, r.top, ScreenWidth, r.bottom, 0);
        UnlockBackBuffer();
        Pack().Draw();
    }

    // The display is given the address of this member, so CloseDisplay withdraws it before the
    // fixture is destroyed.
    CDisplayPointerHooks m_noPointer;
    bool m_display = false;
};

TEST_F(BackpackTest, TheStripFitsTheScreenWidth) {
    struct Case {
        const char* line;
        int columns;
        LONG margin;
    };
    // The battle view is the screen less the 160 pixels of the right column. At 640 that leaves
    // 480; two arrows of 32 take 64, and the remaining 416 hold five cells of 80. At 1024 the
    // margins of 32 take their share as well: 864 - 64 - 64 = 736, which holds nine.
    for (const Case& c : {Case{"", 5, 0}, Case{"-800", 7, 0}, Case{"-1024", 9, 32}}) {
        SCOPED_TRACE(c.line);
        OpenPack(c.line);
        EXPECT_EQ(Pack().Columns(), c.columns);
        EXPECT_EQ(Pack().Rows(), 1);
        EXPECT_EQ(CBackpackPanel::Margin(), c.margin);
        EXPECT_EQ(Pack().Rect().Height(), CBackpackPanel::Height);
        EXPECT_EQ(Pack().GetKind(), 2);
        FillHero();
        const CRect r = Pack().ScreenRect();
        const LONG cells = c.margin + CBackpackPanel::ArrowWidth;
        const LONG y = r.top + 40;
        // Strict picking: only cells with items; lenient drops: the arrows name the ends.
        EXPECT_EQ(Pack().HitTest(cells + 5, -y), 0);
        EXPECT_EQ(Pack().HitTest(cells + 80 + 5, -y), 1);
        EXPECT_EQ(Pack().HitTest(cells - 1, -y), -1);
        EXPECT_EQ(Pack().HitTest(cells - 1, y), 0);
        const LONG past = cells + 80 * c.columns + 2;
        EXPECT_EQ(Pack().HitTest(past, -y), -1);
        // The right arrow stands for the last visible cell, place 4 at 640 and 6 at 800. At 1024
        // that would be place 8, but the hero has seven items, so even the lenient answer is -1.
        EXPECT_EQ(Pack().HitTest(past, y), c.columns - 1 < 7 ? c.columns - 1 : -1);
        Pack().BindToUnit(0);
        EXPECT_EQ(Pack().HitTest(cells + 5, y), -1) << "no list";
        // Assigning a new window would build it before the old one is destroyed; the reset keeps
        // two from existing at once.
        window.reset();
    }
}

TEST_F(BackpackTest, TooltipsNameTheArrowsTheItemsAndTheGold) {
    OpenPack();
    FillHero();
    const CRect r = Pack().ScreenRect();
    // GetText goes by the pointer's position, so the pointer is moved first. A null text is turned
    // into a visible word, because a std::string cannot be built from null.
    auto at = [&](LONG x) {
        MousePointer.MoveTo(x, r.top + 40);
        const char* text = Pack().GetText();
        return std::string(text ? text : "(none)");
    };
    EXPECT_EQ(at(10), TextLine(54));
    EXPECT_EQ(at(32 + 80 * 5 + 4), TextLine(55));
    EXPECT_EQ(at(32 + 80 * 1 + 4), heroUnit->items[1]->FormatTooltip());
    // Without this the comparison above would also pass if both texts were empty.
    EXPECT_FALSE(heroUnit->items[1]->FormatTooltip().empty());
    // Seven items in five cells scroll by at most two, which brings the money, place 6, into the
    // fifth cell.
    Pack().ScrollForward();
    Pack().ScrollForward();
    EXPECT_EQ(at(32 + 80 * 4 + 4), TextLine(74));
    Pack().BindToUnit(0);
    EXPECT_EQ(at(32 + 4), TextLine(58));
}

TEST_F(BackpackTest, ADoubleClickOnTheMoneyAsksHowMuchGoldToDrop) {
    window = std::make_unique<CMainWindow>("");
    CScreenFactory f;
    InstallBattleView(f);
    auto panel = [](LONG id, const RECT& rect) -> CPanel* { return new RecordingPanel(id, rect); };
    f.rightColumn = f.miniMap = f.commandPanel = f.infoWindow = f.structureInfo = panel;
    f.shop = f.quickItemBar = panel;
    f.amountDialog = [](LONG id, LONG x, LONG y) -> CPanel* {
        return new RecordingPanel(id, CRect(x, y, x + 10, y + 10));
    };
    window->SetScreenFactory(std::move(f));
    window->CreateScreens();
    window->RootControl->AddChild(window->BattleView);
    window->ScreenFlags = BattleShown;
    OpenDisplay(false);
    auto own = std::make_unique<CPlayer>(1, 3);
    own->gold = 40;
    view().SetPlayer(1, std::move(own));
    view().SetOwnPlayer(1);
    auto hero = std::make_unique<StubObject>(7);
    hero->owner = 1;
    heroUnit = hero.get();
    view().AddObject(std::move(hero));
    view().SetHeroUnit(7);
    FillHero();
    // The cast holds because the amountDialog maker above returns a RecordingPanel.
    auto& amount = *static_cast<RecordingPanel*>(window->AmountDialog);
    const CRect r = Pack().ScreenRect();
    const LONG y = r.top + 40;
    // An item: put on through the information window, which this window lacks: it stays.
    EXPECT_EQ(Pack().OnLButtonDblClk(0, 32 + 80 + 10, y), 1);
    EXPECT_EQ(window->DragItem, nullptr);
    EXPECT_EQ(heroUnit->items.size(), 7u);
    EXPECT_EQ(amount.Count(MsgAmountCell), 0);
    // The money: the panel hears of the cell and is shown.
    Pack().ScrollForward();
    Pack().ScrollForward();
    EXPECT_EQ(Pack().OnLButtonDblClk(0, 32 + 80 * 4 + 10, y), 1);
    ASSERT_EQ(amount.Count(MsgAmountCell), 1);
    for (const Seen& seen : amount.seen)
        if (seen.message == MsgAmountCell) {
            // The message names the place in the list, not the cell on the screen: cell 4 scrolled
            // by 2 is place 6.
            EXPECT_EQ(seen.wParam, 6u);
        }
    EXPECT_EQ(amount.Parent(), window->RootControl);
    EXPECT_EQ(view().OwnPlayer()->gold, 40) << "the money waits for the host";
}

// The parameter selects the pixel format, true for 555 and false for 565. The fixture already
// descends from the test class, so it takes just the parameter interface.
class BackpackGoldenTest : public BackpackTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BackpackGoldenTest, TheStripAt640And1024Wide) {
    for (const char* line : {"", "-1024"}) {
        SCOPED_TRACE(line);
        OpenPack(line);
        OpenDisplay(GetParam());
        FillHero();
        // The magic mana goes in front, making eight items with the potions at place 1 and the
        // money at 7. The unit is bound again because the list changed after FillHero had bound
        // it.
        heroUnit->items.insert(heroUnit->items.begin(), Item(kMana, 2, CItemGrid::MagicFlag));
        Pack().BindToUnit(7);
        Pack().ScrollForward(); // both arrows show at 640
        // A fixed number of steps puts the sparkles in the same phase in each run, as a comparison
        // with a stored picture needs.
        for (int i = 0; i < 9; ++i)
            Pack().AdvanceSparkles();
        MousePointer.MoveTo(0, 0);
        const CRect r = Pack().ScreenRect();
        const RECT area{0, r.top, ScreenWidth, r.bottom};
        const std::string suffix =
            std::string(line[0] ? "1024" : "640") + (GetParam() ? "_555" : "_565");
        DrawPack();
        EXPECT_TRUE(testing_support::MatchesGolden(TARVEL_GOLDEN_DIR, "backpack_" + suffix, area));
        // Part of a stack and some money on the pointer: the cells show what stays.
        ASSERT_TRUE(Pack().BeginDrag(1, 5));
        DrawPack();
        const auto carried = testing_support::CaptureBackBuffer(area).rgb;
        ReturnDraggedItem();
        ASSERT_TRUE(Pack().BeginDrag(static_cast<int>(heroUnit->items.size()) - 1, 1000));
        DrawPack();
        EXPECT_TRUE(
            testing_support::MatchesGolden(TARVEL_GOLDEN_DIR, "backpack_drag_" + suffix, area));
        ReturnDraggedItem();
        DrawPack();
        EXPECT_NE(testing_support::CaptureBackBuffer(area).rgb, carried);
        // Without a unit: the strip says there are no items.
        Pack().BindToUnit(0);
        DrawPack();
        EXPECT_TRUE(
            testing_support::MatchesGolden(TARVEL_GOLDEN_DIR, "backpack_empty_" + suffix, area));
        CloseDisplay();
        window.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, BackpackGoldenTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rgb555" : "Rgb565"; });

} // namespace
} // namespace battle_test
