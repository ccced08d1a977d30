// The information window: drops on the portrait by unit, item and slot to what the host is
// told, items taken off and the refusals, the mode switch on tall screens, what is shown,
// the tooltips by region and worn slot, and golden pictures of both modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/commandpanel.h"
#include "battle/infowindow.h"
#include "battle/inputpanel.h"
#include "battle/structure.h"
#include "battle/structureinfo.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/texttable.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "shell/screenfactory.h"
#include "shell/shellglobals.h"
#include "tests/battle/infopanelsfixture.h"
#include "tests/battle/recordingfont.h"
#include "tests/support/goldenpicture.h"
#include "tests/support/tempdir.h"

namespace battle_test {
namespace {

using nettest::Bytes;

// Item codes: material << 12 | kind (the worn slot + 1) << 8 | row; the row's low bits are the
// weapon class. The worn ones are made in the tables, so that their portrait pictures exist.
constexpr WORD kSword = 0x8102;      // "swordsman", iron
// Kind 1 like kSword, so both compete for slot 0. Only the row differs, and with it the weapon
// class that decides whether the shield in slot 1 may stay.
constexpr WORD kGreatSword = 0x8103; // "swordsman2h", iron
constexpr WORD kBow = 0x0109;        // "bowman"
constexpr WORD kShield = 0x8201;     // an iron buckler
constexpr WORD kHelmet = 0x0401;
// Material 1 and kind 8, so it is worn in slot 7.
constexpr WORD kJerkin = 0x1808;    // leather, body armour
constexpr WORD kRing = 0x0C01;      // slot 11
// Kind 0 minus 1 gives slot -1, one below the first slot.
constexpr WORD kNoSlot = 0x0001;    // kind 0
// Kind 13 minus 1 gives slot 12, one past the last worn slot, 11.
constexpr WORD kPastSlots = 0x0D01; // kind 13
// Kind 14 would be slot 13, which is not worn either. What lets a drop succeed is the flag
// kFromHand, not the slot.
constexpr WORD kPotion = 0x0E01;
constexpr WORD kDocument = 0x0E1C;
constexpr WORD kSpellBook = 0x0E02;

constexpr BYTE kFighters = 0x02;
constexpr BYTE kMages = 0x04;
// The fighter and mage bits together: 0x02 | 0x04 = 0x06.
constexpr BYTE kAnyone = 0x06;
constexpr BYTE kStack = 0x01;
constexpr BYTE kFromHand = 0x10;

// The shelf position the drags of the drop table start from. It must turn up again both in the
// message to the host and in the index under which items return to the shelf.
constexpr int kShelfIndex = 5;

std::string GoldenDir() {
    return testing_support::SourceDir() + "/tests/battle/golden";
}

// Sets up one information window at the right edge of the screen, connected to the base fixture's
// view. Derived fixtures change the screen size or pixel format through the two virtual functions
// and inherit everything else.
class InfoWindowTest : public InfoPanelsTest {
protected:
    void SetUp() override {
        InfoPanelsTest::SetUp();
        // The screen has to be open before the window is made, because the window's place is
        // worked out from ScreenWidth. On a screen 1024 wide, left is 864.
        OpenScreen(ScreenSwitch(), Format555());
        const LONG left = ScreenWidth - 160;
        info =
            std::make_unique<CInfoWindow>(CInfoWindow::PanelId, CRect(left, 238, left + 160, 480));
        // This message gives the window its view. Selection, hover and mode are all read through
        // it, so no test could work without it.
        info->HandleMessage(MsgViewReady, ViewParam(), 0);
    }
    void TearDown() override {
        // The window holds a pointer to the view, so it goes first, in the reverse order of SetUp.
        info.reset();
        InfoPanelsTest::TearDown();
    }
    // Called from SetUp and not from a constructor, so the override of a derived fixture is
    // already in force.
    virtual const char* ScreenSwitch() const { return ""; }
    virtual bool Format555() const { return false; }
    // The screen point of the window point.
    POINT At(LONG x, LONG y) const {
        // Mouse handlers, SlotAt and the pointer take screen points, while the tests are written
        // in window points. This is the one place that converts between them.
        const CRect r = info->ScreenRect();
        return {r.left + x, r.top + y};
    }
    // A screen point of the portrait showing the worn slot, after a draw.
    bool FindSlot(int slot, POINT* p) {
        // Tries the window's points row by row from the top left and keeps the first hit. SlotAt
        // answers slot + 1, with 0 for no slot, hence the comparison with slot + 1: slot 0 is
        // found where it answers 1.
        const CRect r = info->ScreenRect();
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                if (info->SlotAt(x, y) == slot + 1) {
                    *p = {x, y};
                    return true;
                }
        // Here *p has not been written, so callers must check the result before they use the
        // point.
        return false;
    }
    // A hero's page in text mode in the sample's own font, as the player reads it.
    ::testing::AssertionResult SheetLooksAsBefore(const std::string& golden) {
        // The sample font lives only as long as this function. Font2 therefore has to point back
        // at the fixture's font before the return, and nothing between the two assignments may
        // leave early.
        CGameFont16 sample("graphics\\font2\\font2", 2);
        Font2 = &sample;
        CUnit& u = Hero(7, kMaleFighterKind);
        std::snprintf(u.name, sizeof u.name, "Aldric");
        u.unitFlags |= UnitFlagComposedHuman;
        u.body = 40;
        u.reaction = 34;
        u.mind = 22;
        u.spirit = 29;
        u.hitPoints = 97;
        u.maxHitPoints = 116;
        u.damageMin = 8;
        u.damageRange = 7;
        u.combatValueA = 54;
        u.combatValueB = 12;
        u.combatValueC = 100;
        // 6 * 256 + 52 = 1588, a value whose low byte is not zero, so the page has to cope with
        // more than a whole multiple of 256.
        u.sight = 6 * 256 + 52;
        u.infoValueA = 18;
        u.infoValueB = 125;
        u.infoValueC = 2400;
        u.skills = {100, 30, 5, 0, 12};
        u.protections = {100, 14, 14, 14, 14};
        Select({&u});
        // The window starts in picture mode, so one switch message leads to the text page. A
        // second would lead back.
        info->HandleMessage(MsgSwitchInfoMode, 0, 0);
        info->Draw();
        // The picture is compared while the page is still on the back buffer, and the result is
        // kept so that the font can be put back first.
        auto result = testing_support::MatchesGolden(GoldenDir(), golden, info->ScreenRect());
        Font2 = font.get();
        return result;
    }
    std::unique_ptr<CInfoWindow> info;
};

// One drop and what must follow from it. The defaults describe the plainest case, a single iron
// sword put on by the player's own male fighter, so each row names only what differs. Rows use
// designated initialisers, which must follow the order of these members.
struct DropCase {
    const char* what = "";
    int hostKind = kMaleFighterKind;
    int owner = kOwn;
    int shownAction = 0;
    // Slot and item code of what the hero wears before the drop.
    std::vector<std::pair<int, WORD>> worn{};
    // This code also decides the slot the test drops on: kind - 1.
    WORD code = kSword;
    BYTE flags = kFighters;
    LONG count = 1;
    // One bit for each known spell. Bit 5 matters here because the test's spell book teaches spell
    // 5.
    DWORD spellMask = 0;
    DropOutcome outcome = DropOutcome::PutOn;
    // Sent as (value = slot + 1, count); none when empty.
    std::vector<std::pair<WORD, BYTE>> sent{};
    // The codes and counts that went back to the shelf.
    std::vector<std::pair<WORD, LONG>> back{};
    // The worn slots afterwards (0 empty).
    std::vector<std::pair<int, WORD>> wornAfter{};
};

TEST_F(InfoWindowTest, ADropPutsOnRefusesOrSendsBackByUnitItemAndSlot) {
    // Three groups of rules are covered: the action shown, who may use the item, and which worn
    // items have to give way. A stack of 5 rings, for example, sends one piece as {12, 1}, returns
    // 4 to the shelf and leaves slot 11 empty. An item used from the hand sends nothing and
    // returns whole, since the use itself comes later.
    const std::vector<DropCase> cases = {
        {.what = "sword on a fighter", .sent = {{1, 1}}, .wornAfter = {{0, kSword}}},
        {.what = "sword on a striking fighter",
         .shownAction = 3,
         .outcome = DropOutcome::SentBack,
         .back = {{kSword, 1}},
         .wornAfter = {{0, 0}}},
        {.what = "sword on a shooting fighter",
         .shownAction = 7,
         .outcome = DropOutcome::SentBack,
         .back = {{kSword, 1}}},
        {.what = "helmet on a casting fighter",
         .shownAction = 8,
         .code = kHelmet,
         .sent = {{4, 1}},
         .wornAfter = {{3, kHelmet}}},
        {.what = "mages' staff on a fighter",
         .flags = kMages,
         .outcome = DropOutcome::SentBack,
         .back = {{kSword, 1}}},
        {.what = "fighters' sword on a mage",
         .hostKind = kMaleMageKind,
         .outcome = DropOutcome::SentBack,
         .back = {{kSword, 1}}},
        {.what = "anyone's sword on a mage",
         .hostKind = kMaleMageKind,
         .flags = kAnyone,
         .sent = {{1, 1}},
         .wornAfter = {{0, kSword}}},
        {.what = "on another player's hero",
         .owner = kEnemy,
         .outcome = DropOutcome::StaysOnPointer},
        {.what = "two-handed over sword and shield",
         .worn = {{0, kSword}, {1, kShield}},
         .code = kGreatSword,
         .sent = {{1, 1}},
         .back = {{kSword, 1}, {kShield, 1}},
         .wornAfter = {{0, kGreatSword}, {1, 0}}},
        {.what = "one-handed keeps the shield",
         .worn = {{0, kGreatSword}, {1, kShield}},
         .sent = {{1, 1}},
         .back = {{kGreatSword, 1}},
         .wornAfter = {{0, kSword}, {1, kShield}}},
        {.what = "shield beside a bow",
         .worn = {{0, kBow}},
         .code = kShield,
         .sent = {{2, 1}},
         .back = {{kBow, 1}},
         .wornAfter = {{0, 0}, {1, kShield}}},
        {.what = "shield beside a sword",
         .worn = {{0, kSword}},
         .code = kShield,
         .sent = {{2, 1}},
         .wornAfter = {{0, kSword}, {1, kShield}}},
        {.what = "a stack of 5",
         .code = kRing,
         .flags = kFighters | kStack,
         .count = 5,
         .outcome = DropOutcome::OnePieceOn,
         .sent = {{12, 1}},
         .back = {{kRing, 4}},
         .wornAfter = {{11, 0}}},
        {.what = "a stack of 1",
         .code = kRing,
         .flags = kFighters | kStack,
         .outcome = DropOutcome::OnePieceOn,
         .sent = {{12, 1}}},
        {.what = "used from the hand",
         .code = kPotion,
         .flags = kFighters | kStack | kFromHand,
         .count = 3,
         .outcome = DropOutcome::PutToUse,
         .back = {{kPotion, 3}}},
        {.what = "a spell the mage knows",
         .hostKind = kMaleMageKind,
         .code = kSpellBook,
         .flags = kMages | kStack | kFromHand,
         .spellMask = 1u << 5,
         .outcome = DropOutcome::SentBack,
         .back = {{kSpellBook, 1}}},
        {.what = "a spell book for a fighter",
         .code = kSpellBook,
         .flags = kAnyone | kStack | kFromHand,
         .outcome = DropOutcome::SentBack,
         .back = {{kSpellBook, 1}}},
        {.what = "a spell the mage learns",
         .hostKind = kMaleMageKind,
         .code = kSpellBook,
         .flags = kMages | kStack | kFromHand,
         .outcome = DropOutcome::PutToUse,
         .back = {{kSpellBook, 1}}},
        {.what = "kind 0 names no slot",
         .code = kNoSlot,
         .outcome = DropOutcome::SentBack,
         .back = {{kNoSlot, 1}}},
        {.what = "kind 13 is past the slots",
         .code = kPastSlots,
         .outcome = DropOutcome::SentBack,
         .back = {{kPastSlots, 1}}},
        {.what = "a stack past the slots",
         .code = kPastSlots,
         .flags = kFighters | kStack,
         .count = 2,
         .outcome = DropOutcome::SentBack,
         .back = {{kPastSlots, 2}}},
    };
    // Raised before use, so the first hero is 101. Each case gets its own id, and messages of one
    // case cannot pass for those of another.
    WORD id = 100;
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        CUnit& u = Hero(++id, c.hostKind, c.owner);
        u.shownAction = c.shownAction;
        u.spellMask = c.spellMask;
        // Worn items are put on before the drop, since they decide what is displaced: a great
        // sword pushes out both sword and shield, a plain sword only the weapon.
        for (const auto& [slot, code] : c.worn)
            Wear(u, slot, code);
        Select({&u});
        auto item = Item(c.code, c.flags, c.count);
        if (c.code == kSpellBook) {
            // It teaches spell 5.
            item->SetType(c.code, 2);
            // With spell 5 in the book, the row whose mask is 1 << 5 is a mage who knows it
            // already and gets the book back. The row with mask 0 is a mage who can still learn
            // it.
            ASSERT_TRUE(item->AddProperty(ItemPropertyTeachSpell, 5));
        }
        DragFromShelf(std::move(item), kShelfIndex);
        // An earlier case that put an item to use leaves mode 5 behind, which would spoil the
        // check on the mode below.
        view().commandMode = 0;
        // Reading the sent messages also empties the record, so the next reading holds only what
        // the drop itself sends.
        Sent();

        // The type is read before the drop, because afterwards the item may be worn, back on the
        // shelf or no longer there.
        const CClientItem* dragged = static_cast<CClientItem*>(window->DragItem);
        // The drop goes to the slot the item's code names.
        EXPECT_EQ(info->DropItem(ItemKindOf(dragged->type) - 1), c.outcome);

        std::vector<Bytes> expected;
        // The slot travels as slot + 1, so a helmet for slot 3 is sent as 4. The shelf index tells
        // where the piece came from, and the count is 1 even when a whole stack was dragged.
        for (const auto& [value, count] : c.sent)
            expected.push_back(Block34(u.id, 2, 1, kShelfIndex, value, count));
        EXPECT_EQ(Sent(), expected);
        // The lists are compared in order: the displaced sword must come back before the shield.
        std::vector<std::pair<WORD, LONG>> back;
        for (const auto& b : shelf.returned)
            back.emplace_back(b->type, b->count);
        EXPECT_EQ(back, c.back);
        // Displaced worn items go back under the index the drag started from, the same as a
        // refused item.
        for (int index : shelf.indexes)
            EXPECT_EQ(index, kShelfIndex);
        // Only the slots named by the row are checked. An empty slot counts as code 0.
        for (const auto& [slot, code] : c.wornAfter) {
            const CClientItem* worn = u.wornItems[size_t(slot)].get();
            EXPECT_EQ(worn ? worn->type : 0, code) << "slot " << slot;
        }
        // Only a drop on someone else's unit keeps the item on the pointer.
        EXPECT_EQ(window->DragItem != nullptr, c.outcome == DropOutcome::StaysOnPointer);
        // The use-item mode is the view's cast mode.
        EXPECT_EQ(view().commandMode, c.outcome == DropOutcome::PutToUse ? 5 : 0);
        // The picture of the hero is out of date once something new is worn, so the flag must ask
        // for a new one.
        if (c.outcome == DropOutcome::PutOn) {
            EXPECT_TRUE(u.unitFlags & UnitFlagPortraitStale);
        }

        // An item left on the pointer still belongs to the drag, and EndDragItem does not free it.
        // It is deleted here, through its real type.
        if (window->DragItem) {
            delete static_cast<CClientItem*>(window->DragItem);
            window->EndDragItem();
        }
        shelf.returned.clear();
        shelf.indexes.clear();
        // Takes the hero out of the view, selection and all, so that the next case has just one
        // unit selected.
        view().RemoveObject(u.id);
    }
}

TEST_F(InfoWindowTest, TheDroppedItemsCodeNamesTheSlotAndADocumentOpensItsScreen) {
    CUnit& u = Hero(7, kMaleFighterKind);
    Select({&u});
    // Drops whatever was posted while setting up, so that the later check sees only the message
    // for the document.
    Posted();
    DragFromShelf(Item(kHelmet, kFighters), 2);
    // A point in the middle of the window, not aimed at the head. The helmet must still land in
    // slot 3, since its code and not the point picks the slot.
    const POINT p = At(80, 100);
    EXPECT_EQ(info->OnLButtonUp(0, p.x, p.y), 1);
    ASSERT_TRUE(u.wornItems[3]);
    EXPECT_EQ(u.wornItems[3]->containerKind, ItemContainerWorn);
    // Unit 7, taken from shelf index 2, put on as 4, which is slot 3 + 1, and one piece.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Block34(7, 2, 1, 2, 4, 1)}));
    EXPECT_EQ(window->DragItem, nullptr);

    // A document carries no user flags at all, yet its drop is accepted as a request: the screen
    // is asked for by a posted message, the host hears nothing and the item returns to the shelf.
    DragFromShelf(Item(kDocument, 0), 3);
    info->OnLButtonUp(0, p.x, p.y);
    EXPECT_EQ(Posted(), (std::vector<UINT>{MsgOpenDocuments}));
    EXPECT_TRUE(Sent().empty());
    ASSERT_EQ(shelf.returned.size(), 1u);
    EXPECT_EQ(shelf.returned[0]->type, kDocument);

    // Without anything selected the item goes back too; nothing is sent.
    u.selected = 0;
    // The field was written directly, without SetSelected, so the view has to count its selected
    // objects again before the window asks for them.
    view().CountPlayerObjects();
    DragFromShelf(Item(kHelmet, kFighters), 4);
    EXPECT_EQ(info->DropItem(3), DropOutcome::SentBack);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(shelf.indexes.back(), 4);
}

TEST_F(InfoWindowTest, TakingAnItemOffIsRefusedWhereTheRulesSaySo) {
    CUnit& own = Hero(7, kMaleFighterKind);
    CUnit& enemy = Hero(8, kMaleFighterKind, kEnemy);
    // Both units wear a sword and a helmet, so a refusal for slot 0 or 3 cannot come from an empty
    // slot.
    for (CUnit* u : {&own, &enemy}) {
        Wear(*u, 0, kSword);
        Wear(*u, 3, kHelmet);
    }
    // The function brings about the situation just before the call, since all cases share the same
    // two units.
    struct Case {
        const char* what;
        std::function<void()> set;
        int slot;
    };
    // The first case relies on new heroes not being selected. Actions 3, 7 and 8 block the hands,
    // slots 0 and 1. The last two slots, -1 and 12, lie just outside the valid range 0 to 11.
    const std::vector<Case> refused = {
        {"nothing selected", [] {}, 3},
        {"two selected",
         [&] {
             Select({&own, &enemy});
         },
         3},
        {"another player's unit", [&] { Select({&enemy}); }, 3},
        {"outside the battle",
         [&] {
             Select({&own});
             // Replaces the flags instead of adding to them, so BattleShown is gone as well.
             window->ScreenFlags = BattleSchoolOpen;
         },
         3},
        {"while an item is dragged",
         [&] {
             Select({&own});
             DragFromShelf(Item(kRing, kFighters), 0);
         },
         3},
        {"weapon of a striking unit",
         [&] {
             Select({&own});
             own.shownAction = 3;
         },
         0},
        {"second hand of a shooting unit",
         [&] {
             Select({&own});
             own.shownAction = 7;
         },
         1},
        {"weapon of a casting unit",
         [&] {
             Select({&own});
             own.shownAction = 8;
         },
         0},
        {"slot -1", [&] { Select({&own}); }, -1},
        {"slot 12", [&] { Select({&own}); }, 12},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        c.set();
        // Cleared first because dressing the unit may have set it. If it is set after the call,
        // the refused attempt was what touched the portrait.
        own.unitFlags &= ~UnitFlagPortraitStale;
        EXPECT_EQ(info->TakeItem(c.slot), nullptr);
        // A refusal must leave the items where they are, not take one off and lose it.
        EXPECT_TRUE(own.wornItems[0] && own.wornItems[3]);
        EXPECT_FALSE(own.unitFlags & UnitFlagPortraitStale);
        // Back to the start.
        if (window->DragItem) {
            delete static_cast<CClientItem*>(window->DragItem);
            window->EndDragItem();
        }
        // Selection, action, count and screen flags all go back, as a leftover from one case could
        // cause the refusal in the next and hide a broken rule.
        own.selected = enemy.selected = 0;
        own.shownAction = 0;
        view().CountPlayerObjects();
        window->ScreenFlags = BattleShown;
    }
    // The helmet of a striking unit comes off; so does the weapon over the shop.
    Select({&own});
    // The same action that holds the weapon fast leaves the helmet free, which shows that the
    // action blocks the hands and not the whole unit.
    own.shownAction = 3;
    std::unique_ptr<CClientItem> helmet = info->TakeItem(3);
    ASSERT_TRUE(helmet);
    EXPECT_EQ(helmet->type, kHelmet);
    EXPECT_EQ(info->TakenIndex(), 3);
    EXPECT_TRUE(own.unitFlags & UnitFlagPortraitStale);
    own.shownAction = 0;
    // The shop is opened on top of the battle, with BattleShown still set, so taking off is
    // allowed, unlike in the school case above.
    window->ScreenFlags = BattleShown | BattleShopOpen;
    // TakeItem passes ownership to the caller, so the sword is freed at the end of this statement.
    EXPECT_TRUE(info->TakeItem(0));
    EXPECT_EQ(info->TakenIndex(), 0);
}

TEST_F(InfoWindowTest, AWornItemDraggedOffGoesBackOnWhenTheDropFails) {
    CUnit& u = Hero(7, kMaleFighterKind);
    Wear(u, 0, kSword);
    Select({&u});
    // The slots are found in the portrait's mask, which is there only after a draw.
    info->Draw();
    POINT p;
    // An assertion that ends the test, because p has no value if the slot was not found.
    ASSERT_TRUE(FindSlot(0, &p));
    // Moving without the left button starts nothing; with it the weapon is dragged.
    EXPECT_EQ(info->OnMouseMove(0, p.x, p.y), 0);
    EXPECT_EQ(window->DragItem, nullptr);
    // 1 is the left button's bit in the mouse flags.
    info->OnMouseMove(1, p.x, p.y);
    ASSERT_NE(window->DragItem, nullptr);
    EXPECT_EQ(static_cast<CClientItem*>(window->DragItem)->type, kSword);
    // The item container is one of the window's base classes and may lie at another address than
    // the window itself. The pointer must be converted to the container first, and only then to
    // void*, to match what the drag stores.
    EXPECT_EQ(window->DragSource, static_cast<void*>(static_cast<CItemContainer*>(info.get())));
    EXPECT_EQ(window->DragIndex, 0);
    // During the drag the item is on the pointer alone; the slot gave it up.
    EXPECT_EQ(u.wornItems[0], nullptr);
    // The source takes it back onto its slot.
    auto* item = static_cast<CClientItem*>(window->DragItem);
    // The item is picked up from DragItem before this call, which clears the drag but leaves the
    // item alive. ReturnItem then gives it back to the unit.
    window->EndDragItem();
    info->ReturnItem(item, 0);
    ASSERT_TRUE(u.wornItems[0]);
    EXPECT_EQ(u.wornItems[0]->type, kSword);
    // A double click takes the item off into the backpack, which the battle does not show: it
    // stays on.
    EXPECT_EQ(info->OnLButtonDblClk(0, p.x, p.y), 1);
    ASSERT_TRUE(u.wornItems[0]);
    EXPECT_EQ(window->DragItem, nullptr);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(InfoWindowTest, DeselectingTheShownUnitGivesTheDraggedItemBack) {
    // The main window's own for the test.
    struct Installed {
        // Puts the main window's own pointer back when the test ends, even after a failed
        // assertion. This happens before TearDown destroys the fixture's window, so the main
        // window is not left with a dangling pointer.
        CMainWindow& w;
        CPanel* kept;
        ~Installed() { w.InfoWindow = kept; }
    } installed{*window, window->InfoWindow};
    window->InfoWindow = info.get();
    CUnit& u = Hero(7, kMaleFighterKind);
    CUnit& other = Hero(8, kMaleFighterKind);
    Select({&u});
    DragFromShelf(Item(kHelmet, kFighters), 4);
    // Another unit going changes nothing.
    other.SetSelected(0);
    // The other hero was never the shown one, so the item must still be on the pointer.
    EXPECT_NE(window->DragItem, nullptr);
    u.SetSelected(0);
    EXPECT_EQ(window->DragItem, nullptr);
    EXPECT_EQ(u.selected, 0);
    ASSERT_EQ(shelf.returned.size(), 1u);
    EXPECT_EQ(shelf.returned[0]->type, kHelmet);
    // The item returns to index 4, where the drag began, and the host hears nothing.
    EXPECT_EQ(shelf.indexes, (std::vector<int>{4}));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(InfoWindowTest, TheColumnHoldsBothPanelsAndPassesThemTheViewsMessages) {
    CScreenFactory factory;
    // Fills the factory with the functions that make the battle's panels. The two calls below
    // depend on it.
    InstallBattleView(factory);
    CInputPanel column(CInputPanel::ColumnId, CRect(480, 0, 640, 480));
    auto* window7 = dynamic_cast<CInfoWindow*>(factory.infoWindow(7, CRect(0, 238, 160, 480)));
    // Top and bottom are both 480: on this screen the structure panel is in the column but has no
    // height.
    auto* panel8 = dynamic_cast<CStructureInfo*>(factory.structureInfo(8, CRect(0, 480, 160, 480)));
    ASSERT_TRUE(window7 && panel8);
    column.AddChild(window7);
    column.AddChild(panel8);
    // Children are placed relative to the column, so x 0 becomes 480 and the right edge 160
    // becomes 640.
    EXPECT_EQ(window7->ScreenRect(), CRect(480, 238, 640, 480));
    column.HandleMessage(MsgViewReady, ViewParam(), 0);
    EXPECT_EQ(window7->view, &view());
    EXPECT_EQ(panel8->needsRedraw, 1);
    // Cleared so that the next two checks can only be met by the selection message.
    window7->needsRedraw = panel8->needsRedraw = 0;
    column.HandleMessage(MsgSelectionChanged, 0, 0);
    EXPECT_EQ(window7->needsRedraw, 1);
    EXPECT_EQ(panel8->needsRedraw, 1);
    // The draw message reaches the window behind the structure panel's answer.
    column.HandleMessage(MsgViewDraw, 0, 0);
    // A window that has drawn clears its request, which shows that the message got past the
    // structure panel.
    EXPECT_EQ(window7->needsRedraw, 0);
    // Tab reaches the window as a key.
    window7->OnKeyDown(9);
    EXPECT_FALSE(window7->IsPictureMode());
}

TEST_F(InfoWindowTest, TheSlotMaskIsReadOnlyOverThePicture) {
    CUnit& u = Hero(7, kMaleFighterKind);
    Wear(u, 7, kJerkin);
    Select({&u});
    info->Draw();
    const CPortrait& portrait = UnitPortrait(u);
    // The mask holds one byte for each point, 160 to a row, with the same values SlotAt answers:
    // slot + 1, or 0.
    const BYTE* mask = portrait.mask->Pixels();
    // The window's top two rows lie above the picture; the picture's row 0 is window row 2.
    for (LONG x = 0; x < CInfoWindow::Width; ++x) {
        const POINT above = At(x, 0), above1 = At(x, 1), row0 = At(x, 2);
        EXPECT_EQ(info->SlotAt(above.x, above.y), 0);
        EXPECT_EQ(info->SlotAt(above1.x, above1.y), 0);
        EXPECT_EQ(info->SlotAt(row0.x, row0.y), mask[x]);
    }
    const POINT last = At(80, 241);
    // Window row 241 is picture row 241 - 2 = 239, the last one, so the byte is at 239 * 160 + 80
    // = 38320. Row 242 would already read past the mask.
    EXPECT_EQ(info->SlotAt(last.x, last.y), mask[239 * 160 + 80]);
    const POINT below = At(80, 242), left = At(-1, 100);
    EXPECT_EQ(info->SlotAt(below.x, below.y), 0);
    EXPECT_EQ(info->SlotAt(left.x, left.y), 0);
    POINT p;
    // The jerkin must be found somewhere, or a mask full of zeros would pass the checks above.
    EXPECT_TRUE(FindSlot(7, &p));
}

TEST_F(InfoWindowTest, HoverWinsOverTheSelectionUnlessAnItemIsDragged) {
    CUnit& selected = Hero(7, kMaleFighterKind);
    CUnit& hovered = Hero(8, kMaleFighterKind, kEnemy);
    EXPECT_EQ(info->ShownObject(), nullptr);
    Select({&selected});
    EXPECT_EQ(info->ShownObject(), &selected);
    // The hovered object is given by its id, and an enemy may be shown this way too.
    view().SetHoverObject(8);
    EXPECT_EQ(info->ShownObject(), &hovered);
    // Tooltips and drags stay with the selected unit.
    EXPECT_EQ(info->WindowUnit(), &selected);
    DragFromShelf(Item(kRing, kFighters), 0);
    // The hover is still set here; the drag alone brings the selected unit back, so the player
    // sees the unit that will receive the item.
    EXPECT_EQ(info->ShownObject(), &selected);
    delete static_cast<CClientItem*>(window->DragItem);
    // Ends the drag, so that in the next step only the open shop can hold back the hover.
    window->EndDragItem();
    window->ScreenFlags = BattleShown | BattleShopOpen;
    EXPECT_EQ(info->ShownObject(), &selected);
    window->ScreenFlags = BattleShown;
    // A hovered id the view doesn't hold shows the selection.
    view().SetHoverObject(99);
    EXPECT_EQ(info->ShownObject(), &selected);
    // Two selected: nothing shown, no unit of the window.
    Select({&selected, &hovered});
    // Without this a hovered unit could be shown, and the check would say nothing about the double
    // selection.
    view().SetHoverObject(0);
    EXPECT_EQ(info->ShownObject(), nullptr);
    EXPECT_EQ(info->WindowUnit(), nullptr);
}

TEST_F(InfoWindowTest, TooltipsFollowTheRegionsAndTheWornItems) {
    struct Case {
        int flags;
        LONG x, y;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {BattleShown, 10, 10, TextLine(8)},
        {BattleShown, 10, 220, TextLine(10)},
        // Over the shop the arrows take the backpack's place.
        {BattleShown | BattleShopOpen, 10, 220, TextLine(52)},
        {BattleShown, 140, 10, TextLine(13)},
        {BattleShown, 140, 220, TextLine(14)},
        {BattleSchoolOpen, 10, 220, TextLine(52)},
        {BattleSchoolOpen, 130, 210, TextLine(53)},
        {BattleSchoolOpen, 150, 234, TextLine(53)},
        // With the arrows there is no game menu.
        {BattleSchoolOpen, 155, 236, nullptr},
        {0x200, 10, 220, TextLine(121)},
        {0x200, 130, 210, TextLine(122)},
        {0x400, 140, 10, nullptr},
        {BattleShown | ScreenModal, 10, 10, nullptr},
    };
    SessionMode = SessionHostAndPlay;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " at " + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        window->ScreenFlags = c.flags;
        const POINT p = At(c.x, c.y);
        // GetText takes no point; it looks up where the mouse pointer stands.
        MousePointer.MoveTo(p.x, p.y);
        const char* text = info->GetText();
        if (c.expected) {
            EXPECT_STREQ(text, c.expected);
        } else {
            EXPECT_EQ(text, nullptr);
        }
    }
    // In single player the hero screens' arrows are the plain ones.
    SessionMode = SessionSinglePlayer;
    window->ScreenFlags = 0x200;
    const POINT arrow = At(10, 220);
    MousePointer.MoveTo(arrow.x, arrow.y);
    EXPECT_STREQ(info->GetText(), TextLine(52));
    window->ScreenFlags = BattleShown;

    // The worn items of the own hero and of an ally; nothing of an enemy in picture mode.
    // The sample's named swords have no portrait picture: name the plain one for the test.
    struct NamesKept {
        // Copies the whole table when made and swaps it back when the test ends, also after a
        // failed assertion.
        std::map<WORD, const char*> names = ItemNames;
        ~NamesKept() { ItemNames.swap(names); }
    } kept;
    // Has to be set before the draw, since the name leads to the portrait picture.
    ItemNames[kSword] = "Sword";
    CUnit& own = Hero(7, kMaleFighterKind);
    Wear(own, 0, kSword);
    Select({&own});
    info->Draw();
    POINT p;
    ASSERT_TRUE(FindSlot(0, &p));
    MousePointer.MoveTo(p.x, p.y);
    ASSERT_NE(info->GetText(), nullptr);
    EXPECT_EQ(info->GetText(), own.wornItems[0]->FormatTooltip());
    DragFromShelf(Item(kRing, kFighters), 0);
    // The pointer is still over the worn sword, so only the drag can have silenced the tooltip.
    EXPECT_EQ(info->GetText(), nullptr);
    delete static_cast<CClientItem*>(window->DragItem);
    window->EndDragItem();
    // Only the owner changes; pointer, unit and item stay the same, so a different answer can come
    // only from the owner.
    own.owner = kAlly;
    EXPECT_NE(info->GetText(), nullptr);
    own.owner = kEnemy;
    EXPECT_EQ(info->GetText(), nullptr);
    // In text mode the page explains its values, for anyone's unit.
    info->HandleMessage(MsgSwitchInfoMode, 0, 0);
    const POINT q = At(20, 60);
    MousePointer.MoveTo(q.x, q.y);
    // The page starts two rows below the window's top, so window point (20, 60) is asked for as
    // (20, 58).
    const std::string stats = own.FormatStatsText(20, 58);
    if (stats.empty()) {
        // A place without an explanation must give no tooltip, not an empty one.
        EXPECT_EQ(info->GetText(), nullptr);
    } else {
        EXPECT_EQ(info->GetText(), stats);
    }
}

TEST_F(InfoWindowTest, TabAndTheModeSwitchToggleTheModeExceptOnTheHeroScreens) {
    EXPECT_FALSE(info->IsTallScreen());
    EXPECT_TRUE(info->IsPictureMode());
    EXPECT_EQ(view().infoPictureMode, 1);
    EXPECT_EQ(info->OnKeyDown(9), 1);
    EXPECT_FALSE(info->IsPictureMode());
    EXPECT_EQ(view().infoPictureMode, 0);
    EXPECT_EQ(info->needsRedraw, 1);
    const POINT button = At(140, 10);
    // Cleared so that the check after the click proves that the mode switch asks for a full
    // redraw.
    view().forceFullDirty = 0;
    info->OnLButtonUp(0, button.x, button.y);
    EXPECT_TRUE(info->IsPictureMode());
    EXPECT_EQ(view().forceFullDirty, 1);
    // Another key than Tab, 9, is answered with 0: not handled.
    EXPECT_EQ(info->OnKeyDown(10), 0);
    window->ScreenFlags = 0x400;
    // On this screen Tab still counts as handled, answer 1, but the mode stays as it was.
    EXPECT_EQ(info->OnKeyDown(9), 1);
    EXPECT_TRUE(info->IsPictureMode());
}

TEST_F(InfoWindowTest, TheDrawMessageRedrawsWhenAskedAndCountsTheSelection) {
    std::unique_ptr<RecordingFont> recording = MakeRecordingFont();
    Font2 = recording.get();
    const CRect r = info->ScreenRect();
    // Hands over the texts recorded since the last call and empties the record, so each check sees
    // only the latest draw. Heights are made relative to the window, and the x of each text is
    // checked on the way.
    auto drawn = [&] {
        std::vector<std::pair<std::string, LONG>> texts;
        for (const auto& d : recording->drawn) {
            EXPECT_EQ(d.x, r.left + 72) << d.text;
            texts.emplace_back(d.text, d.y - r.top);
        }
        recording->drawn.clear();
        return texts;
    };
    using Texts = std::vector<std::pair<std::string, LONG>>;
    // Nothing selected: the two lines of nothing.
    info->HandleMessage(MsgSelectionChanged, 0, 0);
    info->HandleMessage(MsgViewDraw, 0, 0);
    EXPECT_EQ(info->needsRedraw, 0);
    // The lines stand 12 rows apart, at 54 and 66; the count of a multiple selection follows at
    // 78.
    EXPECT_EQ(drawn(), (Texts{{TextLine(47), 54}, {TextLine(48), 66}}));
    // Unasked, 1026 draws nothing.
    info->HandleMessage(MsgViewDraw, 0, 0);
    EXPECT_TRUE(drawn().empty());
    // Three selected: two lines and the count.
    CUnit& a = Hero(7, kMaleFighterKind);
    CUnit& b = Hero(8, kMaleFighterKind);
    CUnit& c = Hero(9, kMaleFighterKind);
    Select({&a, &b, &c});
    info->HandleMessage(MsgSelectionChanged, 0, 0);
    info->HandleMessage(MsgViewDraw, 0, 0);
    EXPECT_EQ(drawn(), (Texts{{TextLine(49), 54}, {TextLine(50), 66}, {"3", 78}}));
    // Over the school the window waits.
    window->ScreenFlags = BattleSchoolOpen;
    info->HandleMessage(MsgViewChanged, 0, 0);
    info->HandleMessage(MsgViewDraw, 0, 0);
    EXPECT_TRUE(drawn().empty());
    // The request stays open, so the change is not lost while the school is shown.
    EXPECT_EQ(info->needsRedraw, 1);
    // Over the shop it draws.
    window->ScreenFlags = BattleShown | BattleShopOpen;
    // No new request is made here: the one left over from the school is what makes the window
    // draw.
    info->HandleMessage(MsgViewDraw, 0, 0);
    EXPECT_EQ(info->needsRedraw, 0);
    EXPECT_FALSE(drawn().empty());
}

TEST_F(InfoWindowTest, TheButtonsTellTheViewAndTheMainWindow) {
    // Empties the posted messages, so that only the menu button's message is found below.
    Posted();
    const POINT book = At(5, 5), backpack = At(5, 230), menu = At(150, 230);
    // The buttons must ask for a redraw themselves, so the flag starts at 0.
    info->needsRedraw = 0;
    info->OnLButtonUp(0, book.x, book.y);
    EXPECT_EQ(info->needsRedraw, 1);
    EXPECT_TRUE(view().IsBottomBarShown());
    info->OnLButtonUp(0, menu.x, menu.y);
    EXPECT_EQ(Posted(), (std::vector<UINT>{MsgGameMenu}));
    info->needsRedraw = 0;
    info->OnLButtonUp(0, backpack.x, backpack.y);
    EXPECT_EQ(info->needsRedraw, 1);
    EXPECT_TRUE(view().IsSidePanelShown());
    // The right button cancels the view's selection in the battle.
    CUnit& u = Hero(7, kMaleFighterKind);
    Select({&u});
    // Screen point (0, 0) is outside the window, so the place of the right click plays no part.
    info->OnRButtonUp(0, 0, 0);
    EXPECT_EQ(view().SelectedCount(), 0);
}

TEST_F(InfoWindowTest, MonstersAndBuildingsShowTheirCataloguePictures) {
    CUnit& wolf = AddUnit(9, 64, kEnemy, 20, 20);
    ASSERT_TRUE(wolf.Desc());
    const std::string name = wolf.Desc()->infoPicture;
    Select({&wolf});
    info->Draw();
    EXPECT_EQ(info->PictureName(), name);
    // The picture's 240 rows, from window row 2 up to but not including row 242.
    const RECT picture = {info->ScreenRect().left, info->ScreenRect().top + 2,
                          info->ScreenRect().right, info->ScreenRect().top + 242};
    const testing_support::Picture base = testing_support::CaptureBackBuffer(picture);
    // A variant without a picture of its own shows the kind's.
    wolf.variant = 3;
    info->Draw();
    // The name carries the variant, as in the name followed by 3, although the picture drawn is
    // still the kind's. The name alone therefore does not tell which picture was found.
    EXPECT_EQ(info->PictureName(), name + "3");
    EXPECT_EQ(testing_support::CaptureBackBuffer(picture).rgb, base.rgb);
    // A building shows the structure catalogue's picture.
    CStructure& house = Building(5, 1);
    ASSERT_TRUE(house.Desc());
    Select({&house});
    // The wolf is deselected by hand and the selection counted again, leaving the house as the one
    // selected object.
    wolf.selected = 0;
    view().CountPlayerObjects();
    info->Draw();
    EXPECT_EQ(info->PictureName(), house.Desc()->picture);
    // Guards against the wolf's picture simply having stayed on the screen.
    EXPECT_NE(testing_support::CaptureBackBuffer(picture).rgb, base.rgb);
    // In text mode its texts are drawn, the building table's line kind - 1 first.
    info->HandleMessage(MsgSwitchInfoMode, 0, 0);
    info->Draw();
    EXPECT_TRUE(testing_support::MatchesGolden(GoldenDir(), "infowindow_structuretext_565",
                                               info->ScreenRect()));
}

TEST_F(InfoWindowTest, PictureAndTextModesLookAsBefore) {
    CUnit& u = Hero(7, kMaleFighterKind);
    Wear(u, 0, kSword);
    Wear(u, 1, kShield);
    Wear(u, 7, kJerkin);
    u.hitPoints = 14;
    Select({&u});
    info->Draw();
    const CRect r = info->ScreenRect();
    EXPECT_TRUE(testing_support::MatchesGolden(GoldenDir(), "infowindow_picture_565", r));
    info->HandleMessage(MsgSwitchInfoMode, 0, 0);
    info->Draw();
    EXPECT_TRUE(testing_support::MatchesGolden(GoldenDir(), "infowindow_text_565", r));
    // Nothing selected: the two lines of nothing.
    u.selected = 0;
    view().CountPlayerObjects();
    // The window is still in text mode from the switch above, so this golden picture is the empty
    // text page.
    info->Draw();
    EXPECT_TRUE(testing_support::MatchesGolden(GoldenDir(), "infowindow_none_565", r));
}

// The labels and values of a hero's page each stand whole, clear of one another.
TEST_F(InfoWindowTest, AHerosPageInTheSampleFontLooksAsBefore) {
    EXPECT_TRUE(SheetLooksAsBefore("infowindow_sheet_565"));
}

// On 768 lines the structure panel shows the texts: the window keeps its picture.
class TallInfoWindowTest : public InfoWindowTest {
protected:
    const char* ScreenSwitch() const override { return "-1024"; }
};

TEST_F(TallInfoWindowTest, OnATallScreenTabAndTheSwitchDoNothing) {
    EXPECT_TRUE(info->IsTallScreen());
    // Tab is swallowed, answer 1, although nothing changes.
    EXPECT_EQ(info->OnKeyDown(9), 1);
    EXPECT_TRUE(info->IsPictureMode());
    info->HandleMessage(MsgSwitchInfoMode, 0, 0);
    EXPECT_TRUE(info->IsPictureMode());
    const POINT button = At(140, 10);
    info->OnLButtonUp(0, button.x, button.y);
    EXPECT_TRUE(info->IsPictureMode());
    MousePointer.MoveTo(button.x, button.y);
    // The same point has a tooltip on the lower screen, but a switch that does nothing is not
    // offered here.
    EXPECT_EQ(info->GetText(), nullptr);
    // A text mode left from before is given up at the next draw.
    info->pictureMode = 0;
    info->Draw();
    EXPECT_TRUE(info->IsPictureMode());
    // Outside the battle the screen does not count as tall.
    window->ScreenFlags = BattleShown | BattleShopOpen;
    EXPECT_FALSE(info->IsTallScreen());
}

// The three panels of the column at 1024 x 768 choose their cursor at every draw message and
// select it only when the pointer shows another: an animated default goes on with its frames.
// While an item is dragged each shows the drag's own cursor.
TEST_F(TallInfoWindowTest, TheColumnsPanelsSelectTheirCursorOnlyWhenThePointerShowsAnother) {
    LoadCursors();
    // The test needs a default cursor that moves, so the wait cursor takes its place. The
    // assertion on the frame count below makes sure it really has more than one frame.
    std::swap(GameCursors[CursorDefault], GameCursors[CursorWait]);
    platform::CHeadlessInput input(ScreenWidth, ScreenHeight);
    CInputBackend* oldInput = platform::SetInputBackend(&input);
    DWORD now = 5000;
    // The clock reads the local variable by reference, so the test moves time on by changing it.
    platform::SetClockSource([&now] { return now; });
    struct Restore {
        CInputBackend* input;
        // Declared after the input and the clock variable and so destroyed before them, which
        // means neither is still in use when it goes. The pointer's image is cleared before the
        // cursors are freed, because it belongs to one of them.
        ~Restore() {
            platform::SetClockSource(nullptr);
            platform::SetInputBackend(input);
            MousePointer.SetImage(nullptr, 0, 0, 0, 0);
            FreeCursors();
        }
    } restore{oldInput};
    const CGameCursor& animated = *GameCursors[CursorDefault];
    ASSERT_GT(animated.FrameCount(), 1);

    const LONG left = ScreenWidth - 160;
    // The three panels lie one above the other in the column: rows 158 to 238, 238 to 480 and 480
    // to 768. The test points at rows 200, 300 and 600 fall into one each.
    CCommandPanel commands(CCommandPanel::PanelId, CRect(left, 158, left + 160, 238));
    CStructureInfo structures(CStructureInfo::PanelId, CRect(left, 480, left + 160, 768));
    const struct {
        const char* name;
        CVisualObject* panel;
        POINT inside;
    } panels[] = {
        {"command panel", &commands, {left + 40, 200}},
        {"information window", info.get(), {left + 40, 300}},
        {"structure panel", &structures, {left + 40, 600}},
    };
    for (const auto& p : panels) {
        SCOPED_TRACE(p.name);
        // The input backend and the pointer are given the same place, so that they agree on which
        // panel the mouse is over.
        input.SetCursorPos(p.inside.x, p.inside.y);
        MousePointer.MoveTo(p.inside.x, p.inside.y);
        // Starts from a different cursor, so the first draw message has something to change.
        GameCursors[CursorMove]->Select();
        p.panel->HandleMessage(MsgViewDraw, 0, 0);
        EXPECT_EQ(MousePointer.Image(), animated.Sprite());
        // Time goes from 5000 to 5200 for the first panel, enough to move the animation off its
        // first frame.
        now += 200;
        MousePointer.Update();
        const LONG frame = MousePointer.CurrentFrame();
        // Frame 0 would prove nothing: selecting the cursor again starts its animation over, and
        // that shows only from a later frame.
        EXPECT_NE(frame, 0);
        p.panel->HandleMessage(MsgViewDraw, 0, 0);
        EXPECT_EQ(MousePointer.CurrentFrame(), frame);

        auto item = Item(kSword, kFighters);
        item->containerKind = ItemContainerBackpack;
        // The drag takes the bare pointer over from the unique_ptr, so the item has to be deleted
        // by hand below.
        window->BeginDragItem(item.release(), static_cast<CItemContainer*>(&shelf),
                              CursorFiles[CursorPickup].file, kShelfIndex);
        p.panel->HandleMessage(MsgViewDraw, 0, 0);
        EXPECT_EQ(MousePointer.Image(), window->DragCursor->Sprite());
        delete static_cast<CClientItem*>(window->DragItem);
        window->EndDragItem();
        // The pointer still shows the drag's cursor, so the image is taken away before the next
        // panel's turn.
        MousePointer.SetImage(nullptr, 0, 0, 0, 0);
    }
}

class InfoWindow555Test : public InfoWindowTest {
protected:
    // Read by the base's SetUp when it opens the screen, so everything in these tests is drawn in
    // that pixel format.
    bool Format555() const override { return true; }
};

TEST_F(InfoWindow555Test, APictureLooksTheSameIn555) {
    CUnit& u = Hero(7, kMaleFighterKind);
    Wear(u, 0, kSword);
    Select({&u});
    info->Draw();
    // This format has a golden picture of its own, since the stored colours differ from those of
    // the 565 one.
    EXPECT_TRUE(
        testing_support::MatchesGolden(GoldenDir(), "infowindow_picture_555", info->ScreenRect()));
}

TEST_F(InfoWindow555Test, AHerosPageInTheSampleFontLooksTheSameIn555) {
    EXPECT_TRUE(SheetLooksAsBefore("infowindow_sheet_555"));
}

} // namespace
} // namespace battle_test
