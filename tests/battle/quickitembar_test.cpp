// The quick-item bar's hit areas, key bindings and item choice, as the main window makes it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientitem.h"
#include "battle/quickitembar.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "tests/battle/battlefixture.h"

namespace battle_test {
namespace {

class QuickItemBarTest : public BattleViewTest {
protected:
    void OpenBar(const char* commandLine = "") {
        window = std::make_unique<CMainWindow>(commandLine);
        CScreenFactory f;
        InstallBattleView(f); // makes the real bar
        auto panel = [](LONG id, const RECT& rect) -> CPanel* {
            return new RecordingPanel(id, rect);
        };
        f.rightColumn = f.miniMap = f.commandPanel = f.infoWindow = f.structureInfo = panel;
        f.backpackPanel = f.shop = panel;
        window->SetScreenFactory(std::move(f));
        window->CreateScreens();
        window->RootControl->AddChild(window->BattleView);
        window->ScreenFlags = BattleShown;
        view().SetPlayer(1, std::make_unique<CPlayer>(1, 3));
        view().SetOwnPlayer(1);
    }
    CQuickItemBar& Bar() { return *FindQuickItemBar(); }
    // The screen point of slot i's corner plus (dx, dy).
    POINT SlotPoint(int i, int dx = 0, int dy = 0) {
        const CRect r = Bar().ScreenRect();
        return {r.left + Bar().Margin() + 6 + 38 * (i % 12) + dx, r.top + 6 + 38 * (i / 12) + dy};
    }
};

TEST_F(QuickItemBarTest, SlotAtGivesTheGapToTheSlotLeftOrAbove) {
    for (const char* line : {"", "-1024"}) {
        SCOPED_TRACE(line);
        OpenBar(line);
        EXPECT_EQ(Bar().Margin(), line[0] ? 192 : 0);
        // While the shop lies over the battle the bar has no margin.
        window->ScreenFlags = BattleShown | BattleShopOpen;
        EXPECT_EQ(Bar().Margin(), 0);
        window->ScreenFlags = BattleShown;
        for (int i : {0, 5, 11, 12, 23}) {
            POINT p = SlotPoint(i);
            EXPECT_EQ(Bar().SlotAt(p.x, p.y), i);
            p = SlotPoint(i, 35, 35);
            EXPECT_EQ(Bar().SlotAt(p.x, p.y), i);
        }
        // Hit areas step by 38 pixels from one pixel before the first slot: the first gap
        // pixel right of and below slot 0 is still slot 0, the second the next slot's.
        POINT p = SlotPoint(0, 36, 0);
        EXPECT_EQ(Bar().SlotAt(p.x, p.y), 0);
        p = SlotPoint(0, 37, 0);
        EXPECT_EQ(Bar().SlotAt(p.x, p.y), 1);
        p = SlotPoint(0, 0, 36);
        EXPECT_EQ(Bar().SlotAt(p.x, p.y), 0);
        p = SlotPoint(0, 0, 37);
        EXPECT_EQ(Bar().SlotAt(p.x, p.y), 12);
        p = SlotPoint(0, -1, 0);
        EXPECT_EQ(Bar().SlotAt(p.x, p.y), 0);
        p = SlotPoint(0, -2, 0);
        EXPECT_EQ(Bar().SlotAt(p.x, p.y), -1);
        // Past the last column and the last row.
        p = SlotPoint(11, 40, 0);
        EXPECT_EQ(Bar().SlotAt(p.x, p.y), -1);
        p = SlotPoint(12, 0, 40);
        EXPECT_EQ(Bar().SlotAt(p.x, p.y), -1);
        window.reset();
    }
}

TEST_F(QuickItemBarTest, KeysBindAndRecallSlots) {
    OpenBar();
    StubObject& mage = Add(2);
    mage.owner = 1;
    mage.spellButtons = 0x3; // slots 0 and 1
    mage.SetSelected(1);
    view().CountPlayerObjects();
    CQuickItemBar& bar = Bar();
    // Ctrl+F5 with no slot chosen and the pointer beside the slots: nothing.
    MousePointer.MoveTo(0, 0);
    bar.HandleMessage(MsgSpellKey, 0, 1);
    EXPECT_EQ(bar.keySlots[0], -1);
    // Ctrl+F5 over slot 1 binds it; Ctrl+F6 on the same slot moves the binding.
    const POINT p = SlotPoint(1, 3, 3);
    MousePointer.MoveTo(p.x, p.y);
    bar.HandleMessage(MsgSpellKey, 0, 1);
    EXPECT_EQ(bar.keySlots[0], 1);
    bar.HandleMessage(MsgSpellKey, 1, 1);
    EXPECT_EQ(bar.keySlots[0], -1);
    EXPECT_EQ(bar.keySlots[1], 1);
    // A chosen slot is bound before the one under the pointer.
    bar.selectedSlot = 0;
    bar.HandleMessage(MsgSpellKey, 2, 1);
    EXPECT_EQ(bar.keySlots[2], 0);
    // F8 bound to slot 7, which the selection lacks: the recall takes it, but it is unusable.
    bar.keySlots[3] = 7;
    bar.HandleMessage(MsgSpellKey, 3, 0);
    EXPECT_EQ(bar.selectedSlot, 7);
    EXPECT_EQ(bar.IsKeyUsable(3), 0);
    EXPECT_EQ(bar.IsKeyUsable(1), 1);
    EXPECT_EQ(bar.IsKeyUsable(0), 0);
    // A press on an unavailable slot keeps the choice; 1041 and a right press clear it.
    bar.selectedSlot = 1;
    const POINT q = SlotPoint(9, 2, 2);
    bar.OnLButtonDown(0, q.x, q.y);
    EXPECT_EQ(bar.selectedSlot, 1);
    bar.HandleMessage(MsgClearSlot, 0, 0);
    EXPECT_EQ(bar.selectedSlot, -1);
    // Moving with the left button held chooses as it goes, and closes an open box; with the
    // right button held the choice goes. Moves are never handled.
    const POINT from{10, 10};
    MousePointer.BeginFrame(&from);
    const POINT s0 = SlotPoint(0, 2, 2);
    EXPECT_EQ(bar.OnMouseMove(1, s0.x, s0.y), 0);
    EXPECT_FALSE(MousePointer.IsFrameActive());
    EXPECT_EQ(bar.selectedSlot, 0);
    const POINT s1 = SlotPoint(1, 2, 2);
    EXPECT_EQ(bar.OnMouseMove(0, s1.x, s1.y), 0);
    EXPECT_EQ(bar.selectedSlot, 0);
    EXPECT_EQ(bar.OnMouseRepeat(1, s1.x, s1.y), 1);
    EXPECT_EQ(bar.selectedSlot, 1);
    EXPECT_EQ(bar.OnMouseMove(2, s1.x, s1.y), 0);
    EXPECT_EQ(bar.selectedSlot, -1);
}

TEST_F(QuickItemBarTest, AChosenItemsSpellDecidesTheTargetAndOnlyACastUsesItUp) {
    OpenBar();
    StubObject& hero = Add(2);
    hero.owner = 1;
    hero.SetSelected(1);
    view().CountPlayerObjects();
    CQuickItemBar& bar = Bar();
    // Spells outside 1 to 28 need a unit; spell 2 may go anywhere; slot 1 may too.
    for (auto [spell, needs] : {std::pair{0, true}, std::pair{29, true}, std::pair{255, true},
                                std::pair{1, true}, std::pair{2, false}, std::pair{28, true}}) {
        bar.itemSpell = spell - 1;
        EXPECT_EQ(bar.ChoiceNeedsUnit(), needs) << spell;
    }
    bar.itemSpell = -1;
    bar.selectedSlot = 1;
    EXPECT_FALSE(bar.ChoiceNeedsUnit());
    bar.selectedSlot = 0;
    EXPECT_TRUE(bar.ChoiceNeedsUnit());

    auto scroll = std::make_unique<CClientItem>();
    scroll->count = 2;
    hero.items.push_back(std::move(scroll));
    bar.itemSpell = 4;
    bar.itemIndex = 0;
    EXPECT_EQ(bar.Choice(), 4);
    RecordingPanel& backpack = Panel(window->BackpackPanel);
    backpack.bound.clear();
    bar.EndItemChoice();
    ASSERT_EQ(hero.items.size(), 1u);
    EXPECT_EQ(hero.items[0]->count, 1);
    EXPECT_EQ(bar.itemSpell, -1);
    EXPECT_EQ(backpack.bound, (std::vector<WORD>{2})); // shown anew
    // An index outside the list clears the choice and touches nothing.
    bar.itemSpell = 4;
    bar.itemIndex = 5;
    backpack.bound.clear();
    bar.EndItemChoice();
    EXPECT_EQ(bar.itemSpell, -1);
    EXPECT_EQ(hero.items[0]->count, 1);
    EXPECT_TRUE(backpack.bound.empty());
    // Ending a command mode drops the choice without using the item.
    bar.itemSpell = 4;
    bar.itemIndex = 0;
    view().commandMode = 2;
    view().CancelCommandOrSelection();
    EXPECT_EQ(bar.itemSpell, -1);
    EXPECT_EQ(hero.items[0]->count, 1);
}

} // namespace
} // namespace battle_test
