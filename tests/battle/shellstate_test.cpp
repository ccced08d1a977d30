// What a save keeps of the battle view and puts back, and the relation words of the relations
// dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

#include "battle/battleview.h"
#include "battle/projectile.h"
#include "battle/quickitembar.h"
#include "shell/battlestate.h"
#include "tests/battle/battlefixture.h"

namespace battle_test {
namespace {

class ViewStateTest : public BattleViewTest {};

TEST_F(ViewStateTest, TheViewGivesItsSelectionGroupsAndFogAndTakesThemBack) {
    Open();
    view().SetTerrainMap(FlatMap(4, 3));
    // Cells 0, 1 and 5 in the fog; the rest clear.
    for (size_t i = 0; i < view().TerrainMap()->tiles.size(); ++i)
        if (i != 0 && i != 1 && i != 5)
            view().TerrainMap()->tiles[i] &= static_cast<WORD>(~FogCellBit);
    Add(3).SetSelected(1);
    Add(5).groupNumber = 2;
    StubObject& both = Add(7);
    both.SetSelected(1);
    both.groupNumber = 0;
    view().projectileCounter = 41;

    CBattleState state;
    state.inBattle = 1;
    view().FillBattleState(state);
    // In the object map's order.
    std::vector<WORD> selection = state.selection;
    std::sort(selection.begin(), selection.end());
    EXPECT_EQ(selection, (std::vector<WORD>{3, 7}));
    EXPECT_EQ(state.groups[0], (std::vector<WORD>{7}));
    EXPECT_EQ(state.groups[2], (std::vector<WORD>{5}));
    EXPECT_TRUE(state.groups[1].empty());
    EXPECT_EQ(state.freeIndex, 41);
    EXPECT_EQ(state.fogFirstState, FogCellBit);
    EXPECT_EQ(state.fogRuns, (std::vector<int>{2, 3, 1, 6}));

    // Put back: an id that is gone is passed over, the others are selected and grouped; the
    // fog is what the save says, whatever the cells held before.
    for (WORD& tile : view().TerrainMap()->tiles)
        tile |= FogCellBit;
    Add(9);
    state.selection = {9, 99};
    state.groups = {};
    state.groups[4] = {5, 98};
    state.freeIndex = 7;
    ASSERT_TRUE(view().ApplyBattleState(state, true));
    EXPECT_EQ(view().ObjectAt(9)->selected, 1);
    EXPECT_EQ(view().ObjectAt(5)->groupNumber, 4);
    EXPECT_EQ(view().ObjectAt(7)->groupNumber, 0) << "a group the save does not name stays";
    EXPECT_EQ(view().projectileCounter, 7);
    int first = 0;
    const auto& tiles = view().TerrainMap()->tiles;
    EXPECT_EQ(EncodeFogRuns(tiles.data(), tiles.size(), &first), (std::vector<int>{2, 3, 1, 6}));

    // Runs reaching past the grid change nothing.
    const std::vector<WORD> before = tiles;
    state.fogRuns = {2, 3, 1, 7};
    EXPECT_FALSE(view().ApplyBattleState(state, true));
    EXPECT_EQ(view().TerrainMap()->tiles, before);
}

// The missiles in flight go into a save with every value of their flight and come back under
// their keys on a battle's load, flying on from where they were; a town's load makes none.
TEST_F(ViewStateTest, MissilesInFlightComeBackUnderTheirKeysAndFlyOn) {
    Open();
    view().SetTerrainMap(FlatMap(40, 40));
    Add(12).centreX = 30 * 256;
    auto arrow = std::make_unique<CProjectile>();
    arrow->view = &view();
    arrow->Launch(3, 10 * 256, 11 * 256, 0, 20);
    arrow->targetId = 12;
    arrow->height = 40;
    arrow->spellId = 9;
    view().projectileCounter = 5;
    const WORD arrowKey = view().AddProjectile(std::move(arrow));
    auto star = std::make_unique<CProjectile>();
    star->view = &view();
    star->Launch(ProjectileFallingStar, 20 * 256, 21 * 256, 0, 9);
    const WORD starKey = view().AddProjectile(std::move(star));
    for (int i = 0; i < 3; ++i)
        view().ProjectileAt(arrowKey)->Tick();
    view().ProjectileAt(starKey)->Tick();

    CBattleState state;
    state.inBattle = 1;
    view().FillBattleState(state);
    EXPECT_EQ(state.freeIndex, 7);
    ASSERT_EQ(state.projectiles.size(), 2u);
    const CProjectileState* saved = nullptr;
    for (const CProjectileState& p : state.projectiles)
        if (p.key == arrowKey)
            saved = &p;
    ASSERT_NE(saved, nullptr);
    const CGameObject& before = *view().ProjectileAt(arrowKey);
    EXPECT_EQ(saved->x, before.posX);
    EXPECT_EQ(saved->y, before.posY);
    EXPECT_EQ(saved->z, before.height);
    EXPECT_EQ(saved->picture, 3);
    EXPECT_EQ(saved->action, ProjectileFlying);
    EXPECT_EQ(saved->actionTarget, 12);
    EXPECT_EQ(saved->actionX, 30 * 256);
    EXPECT_EQ(saved->actionPhase, 3);
    EXPECT_EQ(saved->actionSegments, 17);
    EXPECT_EQ(saved->actionSpell, 9);
    // Where the arrow is after one more step, as it flies now.
    auto twin = std::make_unique<CProjectile>(*AsProjectile(view().ProjectileAt(arrowKey)));
    twin->Tick();

    // A view that starts again: the town's load makes no missiles, the battle's brings both.
    view().ForgetObjects();
    ASSERT_TRUE(view().Projectiles().Empty());
    Add(12).centreX = 30 * 256;
    view().projectileCounter = 0;
    ASSERT_TRUE(view().ApplyBattleState(state, false));
    EXPECT_TRUE(view().Projectiles().Empty());
    ASSERT_TRUE(view().ApplyBattleState(state, true));
    EXPECT_EQ(view().projectileCounter, 7);
    ASSERT_EQ(view().Projectiles().Size(), 2u);
    CProjectile* back = AsProjectile(view().ProjectileAt(arrowKey));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->id, arrowKey);
    EXPECT_EQ(back->view, &view());
    CBattleState again;
    again.inBattle = 1;
    view().FillBattleState(again);
    EXPECT_EQ(again.projectiles.size(), 2u);
    for (const CProjectileState& p : again.projectiles) {
        if (p.key == arrowKey) {
            EXPECT_EQ(p, *saved);
        }
    }
    EXPECT_NE(AsProjectile(view().ProjectileAt(starKey)), nullptr);
    ASSERT_EQ(back->Tick(), 1);
    EXPECT_EQ(back->posX, twin->posX);
    EXPECT_EQ(back->posY, twin->posY);
    EXPECT_EQ(back->ticksLeft, twin->ticksLeft);
}

// The quick-item bar's chosen slot and the slots of F5 to F8 go into a save and come back on
// either load; a slot the bar does not have comes back as none.
TEST_F(ViewStateTest, TheQuickItemBarsChoiceAndKeysComeBackFromASave) {
    Open("", true);
    CQuickItemBar* bar = FindQuickItemBar();
    ASSERT_NE(bar, nullptr);
    bar->selectedSlot = 5;
    bar->keySlots = {3, -1, 23, 0};
    CBattleState state;
    view().FillBattleState(state);
    EXPECT_EQ(state.pressed, 5);
    EXPECT_EQ(state.shortcuts, (std::array<int, SaveShortcutCount>{3, -1, 23, 0}));

    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        bar->selectedSlot = -1;
        bar->keySlots = {-1, -1, -1, -1};
        ASSERT_TRUE(view().ApplyBattleState(state, full));
        EXPECT_EQ(bar->selectedSlot, 5);
        EXPECT_EQ(bar->keySlots, (std::array<int, CQuickItemBar::KeyCount>{3, -1, 23, 0}));
    }

    CBattleState odd = state;
    odd.pressed = CQuickItemBar::SlotCount;
    odd.shortcuts = {-2, 24, 7, 1 << 30};
    ASSERT_TRUE(view().ApplyBattleState(odd, false));
    EXPECT_EQ(bar->selectedSlot, -1);
    EXPECT_EQ(bar->keySlots, (std::array<int, CQuickItemBar::KeyCount>{-1, -1, 7, -1}));
}

TEST_F(ViewStateTest, RelationWordsAreTheOwnPlayersTowardEachId) {
    Open();
    auto own = std::make_unique<CPlayer>(2, 1);
    own->SetName("Self");
    view().SetPlayer(2, std::move(own));
    view().SetOwnPlayer(2);
    view().SetRelationWord(5, 0x9);
    EXPECT_EQ(view().RelationWord(5), 0x9);
    EXPECT_EQ(view().RelationWord(6), 0);
    // Ids outside the words are refused and read as 0.
    view().SetRelationWord(40, 1);
    EXPECT_EQ(view().RelationWord(40), 0);
    EXPECT_EQ(view().RelationWord(-1), 0);
}

} // namespace
} // namespace battle_test
