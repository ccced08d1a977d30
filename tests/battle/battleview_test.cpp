// The battle view object: made by the screen factory, its messages, the per-tick step,
// removals that leave no reference behind, the recount, the daylight, leaving a mission and
// clearing, the speaker choice, the player entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "foundation/core/gameglobals.h"
#include "platform/crtrand.h"
#include "tests/battle/battlefixture.h"

namespace battle_test {
namespace {

// A damage number of the unit.
CDamageNumber NumberOf(WORD unit) {
    // The unit id is the one argument that matters here: removals and clearing pick numbers by
    // unitId, so the picture and the other values can stay null and zero.
    return CDamageNumber(1, nullptr, 0, 0, 0, unit, 0);
}

// The window holds the view as the factory left it, so these are the start values that the other
// tests build on. The cast proves the concrete type before view() is used.
TEST_F(BattleViewTest, TheFactoryMakesItWithOnePlayerEntry) {
    Open();
    ASSERT_NE(dynamic_cast<CBattleView*>(window->BattleView), nullptr);
    EXPECT_EQ(view().Id(), 1);
    EXPECT_EQ(view().Rect(), CRect(0, 0, 480, 480));
    ASSERT_EQ(view().PlayerCount(), 1);
    const CPlayer* first = view().PlayerAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->index, 0);
    EXPECT_EQ(first->colour, 15);
    // The first entry carries the computer flag. That decides its fate later: ClearObjects(0)
    // keeps entries without this flag and so drops entry 0.
    EXPECT_EQ(first->flags & PlayerFlagComputer, PlayerFlagComputer);
    EXPECT_STREQ(first->Name(), "NoName");
    EXPECT_EQ(first->gold, 0);
    EXPECT_EQ(first->relations, std::vector<WORD>(32, 0));
    EXPECT_EQ(view().OwnPlayer(), nullptr);
    EXPECT_EQ(view().TerrainMap(), nullptr);
    EXPECT_EQ(view().FormationMode, 1);
    EXPECT_EQ(view().WimpyMode, 0);
    EXPECT_EQ(view().ShowAllHitPoints, 0);
    EXPECT_EQ(view().ShowFlyingHP, 1);
    EXPECT_EQ(view().fogChanged, 1);
    EXPECT_EQ(view().lastOriginX, -1);
    // The shell's view of the player list.
    EXPECT_STREQ(view().PlayerName(0), "NoName");
    // An index one past the list answers null instead of reading beyond it; callers can probe for
    // the end this way.
    EXPECT_EQ(view().PlayerName(1), nullptr);
    EXPECT_EQ(view().PlayerColour(0), 15);
    EXPECT_EQ(view().PlayerId(0), 0);
    EXPECT_FALSE(view().IsOwnPlayer(0));
}

// A default entry has index -1 and an empty name, while one built from index and colour is named
// "NoName". Both constructors must fill each field, since callers read relations without checking
// its size first.
TEST(PlayerEntry, NewEntriesLeaveNothingUnset) {
    const CPlayer unset;
    EXPECT_EQ(unset.index, -1);
    EXPECT_EQ(unset.colour, 0);
    EXPECT_STREQ(unset.Name(), "");
    EXPECT_EQ(unset.gold, 0);
    EXPECT_EQ(unset.flags, 0);
    EXPECT_EQ(unset.relations, std::vector<WORD>(32, 0));
    CPlayer named(4, 2);
    EXPECT_STREQ(named.Name(), "NoName");
    // Longer than the 32 relations an entry starts with, and marked at both ends, so a copy that
    // took just the first 32 would fail the comparison.
    named.relations.assign(40, 0);
    named.relations[0] = 1;
    named.relations[39] = 10;
    const CPlayer copy(named);
    EXPECT_EQ(copy.relations, named.relations);
    EXPECT_EQ(copy.index, 4);
    EXPECT_EQ(copy.colour, 2);
}

TEST_F(BattleViewTest, PlayerEntriesAreKeptByIndexAndTheOwnOneIsClearedWithItsEntry) {
    Open();
    // A negative index is refused with null. The entry was already handed over, so it is gone as
    // well.
    EXPECT_EQ(view().SetPlayer(-1, std::make_unique<CPlayer>(-1, 0)), nullptr);
    CPlayer* third = view().SetPlayer(3, std::make_unique<CPlayer>(3, 6));
    ASSERT_NE(third, nullptr);
    // Setting index 3 on a list of one entry grows it to 4. Slots 1 and 2 are empty, so
    // PlayerCount counts slots, not players, and PlayerAt may return null within the range.
    EXPECT_EQ(view().PlayerCount(), 4);
    EXPECT_EQ(view().PlayerAt(1), nullptr);
    EXPECT_EQ(view().PlayerAt(4), nullptr);
    view().SetOwnPlayer(3);
    EXPECT_EQ(view().OwnPlayer(), third);
    EXPECT_TRUE(view().IsOwnPlayer(3));
    view().DeletePlayer(3);
    EXPECT_EQ(view().OwnPlayer(), nullptr);
    // The own index goes back to -1 together with the entry. If just the pointer were dropped, the
    // entry set at 3 below would become the own player by accident.
    EXPECT_EQ(view().OwnPlayerIndex(), -1);
    // A later entry at that index is not taken for the own one.
    view().SetPlayer(3, std::make_unique<CPlayer>(3, 6));
    EXPECT_EQ(view().OwnPlayer(), nullptr);
}

// One tick message drives the whole chain: the object's step answers 0, the view removes it, ends
// the command mode because it was selected, and recounts for the panels.
TEST_F(BattleViewTest, ASelectedObjectThatEndsOnATickLeavesTheSelection) {
    Open();
    StubObject& going = Add(7);
    StubObject& staying = Add(8);
    going.selected = 1;
    // A tick result of 0 means the object is finished and the view destroys it. The reference is
    // dead after the tick message, so nothing below may touch it.
    going.tickResult = 0;
    staying.tickResult = 1;
    view().commandMode = 4;
    view().CountPlayerObjects();
    ASSERT_EQ(view().SelectedCount(), 1);
    // The count above already sent messages to the panels. They are dropped here so that the
    // checks below see what the tick sent.
    ForgetSeen();
    EXPECT_EQ(view().HandleMessage(MsgViewTick, 0, 0), 0);
    EXPECT_EQ(view().frameCounter, 1);
    EXPECT_EQ(view().ObjectAt(7), nullptr);
    EXPECT_NE(view().ObjectAt(8), nullptr);
    EXPECT_EQ(log.deleted, 1);
    EXPECT_EQ(view().commandMode, 0);
    EXPECT_EQ(CommandPanel().Count(MsgReleaseButton), 1);
    // The recount: nothing selected, no commands; the information panels refresh.
    EXPECT_EQ(view().SelectedCount(), 0);
    EXPECT_EQ(view().FirstSelected(), nullptr);
    // Lower bounds, because the removal of a selected object and the end of the step may each
    // recount. Tests that need an exact number remove an unselected object.
    EXPECT_GE(RightColumn().Count(MsgNoCommands), 1);
    EXPECT_GE(InfoWindow().Count(MsgSelectionChanged), 1);
    EXPECT_GE(StructureInfo().Count(MsgSelectionChanged), 1);
    // Every object looked for a reveal in its tick.
    EXPECT_EQ(staying.reveals, 1);
}

// The counterpart of the test above: with no selected object lost, the player's command mode must
// survive and the pressed button must stay down.
TEST_F(BattleViewTest, AnUnselectedObjectGoesQuietlyAndAFogChangeRecounts) {
    Open();
    Add(3).tickResult = 0;
    view().commandMode = 2;
    ForgetSeen();
    view().UpdateObjects();
    EXPECT_EQ(view().ObjectAt(3), nullptr);
    EXPECT_EQ(view().commandMode, 2);
    EXPECT_EQ(CommandPanel().Count(MsgReleaseButton), 0);
    // The removal recounts once at the end of the step.
    EXPECT_EQ(InfoWindow().Count(MsgSelectionChanged), 1);

    // With no removal and no fog change the step sends no recount, which keeps the panels from
    // refreshing on each tick. A nonzero fog result from a single object is enough to bring the
    // recount back.
    StubObject& walker = Add(4);
    ForgetSeen();
    view().UpdateObjects();
    EXPECT_EQ(InfoWindow().Count(MsgSelectionChanged), 0);
    walker.fogResult = 1;
    view().UpdateObjects();
    EXPECT_EQ(InfoWindow().Count(MsgSelectionChanged), 1);
}

// Objects are referred to from many places: hero, hover, first selected, layer table and damage
// numbers. RemoveObject has to clear each of them before the object is destroyed, or a later frame
// would follow a dead pointer.
TEST_F(BattleViewTest, RemovingTheHeroTheHoveredAndTheFirstSelectedLeavesNoReference) {
    Open();
    for (WORD id : {10, 11, 12, 13})
        Add(id).selected = 1;
    view().CountPlayerObjects();
    // Taken from the map's own walk instead of being assumed. The checks below need it to be 13:
    // 11 and 12 are removed anyway, three deletions are expected, and the number of unit 10 must
    // survive.
    const WORD first = view().Objects().Keys().front();
    ASSERT_EQ(view().FirstSelected(), view().ObjectAt(first));
    view().SetHeroUnit(11);
    // With 11, 12 and 13 gone, the numbers for 11, 12 and 11 go and the one for 10 is left. Unit
    // 11 appears twice to show that removal does not stop at the first match.
    view().SetHoverObject(12);
    view().damageNumbers = {NumberOf(11), NumberOf(12), NumberOf(10), NumberOf(11)};
    // A frame's layer table still names one of them.
    view().layers[LayerWalking][5] = view().ObjectAt(12);
    view().commandMode = 3;

    for (WORD id : {WORD(11), WORD(12), first})
        view().RemoveObject(id);
    EXPECT_EQ(view().HeroUnit(), nullptr);
    EXPECT_EQ(view().HoverObject(), nullptr);
    EXPECT_EQ(view().HoverId(), 0);
    ASSERT_NE(view().FirstSelected(), nullptr);
    // The recount chose a new first selected object from what is left, which is object 10.
    EXPECT_NE(view().FirstSelected()->id, first);
    EXPECT_EQ(view().SelectedCount(), 1);
    EXPECT_EQ(view().layers[LayerWalking][5], nullptr);
    EXPECT_EQ(view().commandMode, 0);
    // One release for each removed object that was selected. The second and third are sent
    // although the first removal had already set the command mode to 0.
    EXPECT_EQ(CommandPanel().Count(MsgReleaseButton), 3);
    ASSERT_EQ(view().damageNumbers.size(), 1u);
    EXPECT_EQ(view().damageNumbers[0].unitId, 10);
    EXPECT_EQ(log.deleted, 3);
    // An object that comes back under the hero's id is not the hero.
    Add(11);
    EXPECT_EQ(view().HeroUnit(), nullptr);
    // Removing what is not there changes nothing.
    view().RemoveObject(999);
    EXPECT_EQ(log.deleted, 3);
}

// Reusing an id must not simply overwrite the map entry. The old object goes the way of any
// removal, so the hero reference is cleared and the button released, and the new object inherits
// neither role.
TEST_F(BattleViewTest, AnObjectAddedUnderAnIdInUseReplacesItThroughTheRemoval) {
    Open();
    Add(5).selected = 1;
    view().SetHeroUnit(5);
    StubObject& second = Add(5);
    EXPECT_EQ(view().ObjectAt(5), &second);
    EXPECT_EQ(log.deleted, 1);
    EXPECT_EQ(view().HeroUnit(), nullptr);
    EXPECT_EQ(CommandPanel().Count(MsgReleaseButton), 1);
}

TEST_F(BattleViewTest, ProjectilesTickAndGo) {
    Open();
    auto missile = std::make_unique<StubObject>(0, GameObjectClass::Projectile, &log);
    // The reference is taken before the pointer moves into the view, as the unique_ptr is null
    // afterwards. It stays valid until the step that removes the projectile.
    StubObject& ref = *missile;
    const WORD first = view().AddProjectile(std::move(missile));
    const WORD second =
        view().AddProjectile(std::make_unique<StubObject>(0, GameObjectClass::Projectile, &log));
    EXPECT_EQ(second, first + 1);
    view().UpdateObjects();
    EXPECT_EQ(view().Projectiles().Size(), 2u);
    // Projectiles follow the same rule as the other objects: a result of 0 ends them. The second
    // one shows that removal during the walk does not disturb its neighbours.
    ref.tickResult = 0;
    view().UpdateObjects();
    EXPECT_EQ(view().ProjectileAt(first), nullptr);
    EXPECT_NE(view().ProjectileAt(second), nullptr);
    EXPECT_EQ(log.deleted, 1);
    // After the counter goes round, a key still in use is passed over.
    view().projectileCounter = second;
    EXPECT_EQ(view().AddProjectile(std::make_unique<StubObject>(0, GameObjectClass::Projectile)),
              second + 1);
}

// Starting at 20, the first step leaves 21 and the second reaches 22 and drops the cell. The cell
// that started at 0 is at 2 by then, so erasing one during the walk neither skips nor ages the
// other twice.
TEST_F(BattleViewTest, FlashCellsAgeEveryTickAndGoAt22) {
    Open();
    view().flashCells.Set(0x0304, 20);
    view().flashCells.Set(0x0305, 0);
    view().UpdateObjects();
    EXPECT_EQ(*view().flashCells.Find(0x0304), 21);
    view().UpdateObjects();
    EXPECT_EQ(view().flashCells.Find(0x0304), nullptr);
    EXPECT_EQ(*view().flashCells.Find(0x0305), 2);
}

// Each row selects at most one object and states the flags, the panel message and the command mask
// that must follow. The mask is separate from the message: a structure gets no commands although
// its mask is 0xEF.
TEST_F(BattleViewTest, TheRecountSumsTheSelectionAndTellsThePanels) {
    Open();
    struct Case {
        const char* name;
        std::vector<std::tuple<GameObjectClass, int /*owner*/, int /*kind*/, int /*buttons*/,
                               DWORD /*unit flags*/>>
            selected;
        DWORD flags;
        bool commands; // 1033 rather than 1034
        DWORD mask;
    };
    using C = GameObjectClass;
    // The caster row differs from the others by bit 0x10, as 0xFF is 0xEF with that bit added. A
    // caster kind without spell buttons does not get it. Neither does a flyer with the same kind
    // and buttons: its class is decided first and also hides its hero flag. A foreign object makes
    // the mask 0, and a sack counts as selected but adds no flag.
    const Case cases[] = {
        {"nothing", {}, 0, false, 0xEF},
        {"a fighter", {{C::Unit, 1, 3, 0, 0}}, SelectionUnits, true, 0xEF},
        {"a hero", {{C::Unit, 1, 3, 0, 1}}, SelectionUnits | SelectionHeroes, true, 0xEF},
        {"a caster", {{C::Unit, 1, 23, 5, 0}}, SelectionUnits | SelectionCasters, true, 0xFF},
        {"a caster without spells", {{C::Unit, 1, 24, 0, 0}}, SelectionUnits, true, 0xEF},
        {"a flyer", {{C::AirUnit, 1, 23, 5, 1}}, SelectionFlyers, true, 0xEF},
        {"a structure", {{C::Structure, 1, 0, 0, 0}}, SelectionStructures, false, 0xEF},
        {"an enemy", {{C::Unit, 2, 3, 0, 0}}, SelectionUnits | SelectionForeign, false, 0},
        {"a sack", {{C::BackPack, 1, 0, 0, 0}}, 0, true, 0xEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing with 1 leaves player entry 0 alone, so the player and the own index have to be
        // set again for each row.
        view().ClearObjects(1);
        view().SetPlayer(1, std::make_unique<CPlayer>(1, 1));
        view().SetOwnPlayer(1);
        WORD id = 100;
        DWORD buttons = 0;
        for (const auto& [tag, owner, kind, spellButtons, unitFlags] : c.selected) {
            StubObject& o = Add(id++, tag);
            o.selected = 1;
            o.owner = owner;
            o.kind = kind;
            o.spellButtons = spellButtons;
            o.unitFlags = unitFlags;
            buttons |= static_cast<DWORD>(spellButtons);
        }
        // Its 0x40 must not turn up in spellButtonUnion, which is compared with the buttons of the
        // selected objects alone.
        Add(id++).spellButtons = 0x40; // not selected
        ForgetSeen();
        view().CountPlayerObjects();
        EXPECT_EQ(view().SelectedCount(), int(c.selected.size()));
        EXPECT_EQ(view().selectionFlags, c.flags);
        EXPECT_EQ(view().spellButtonUnion, buttons);
        EXPECT_EQ(view().CommandEnableMask(), c.mask);
        if (c.commands) {
            // The whole recorded list is compared, not a count, so one recount must send exactly
            // one of the two messages and nothing else to this panel.
            EXPECT_EQ(RightColumn().seen, (std::vector<Seen>{{MsgCommandsAllowed, c.mask, 0}}));
        } else {
            EXPECT_EQ(RightColumn().seen, (std::vector<Seen>{{MsgNoCommands, 0, 0}}));
        }
        EXPECT_EQ(InfoWindow().seen, (std::vector<Seen>{{MsgSelectionChanged, 0, 0}}));
        EXPECT_EQ(StructureInfo().seen, (std::vector<Seen>{{MsgSelectionChanged, 0, 0}}));
        // Spell bits no selected caster has keep the rows' start values.
        EXPECT_EQ(view().spellSummary[CBattleView::SummaryLevelMin][1], 0xFFFF);
        // Minimum rows start very high and maximum rows very low, so the first real value replaces
        // them. Button value 5 is bits 0 and 2, which leaves columns 1 and 23 untouched.
        EXPECT_EQ(view().spellSummary[CBattleView::SummarySpeedMax][23], -65535);
    }
    // Outside a battle every selection counts as heroes.
    view().ClearObjects(1);
    view().SetPlayer(1, std::make_unique<CPlayer>(1, 1));
    view().SetOwnPlayer(1);
    StubObject& own = Add(1, C::Structure);
    own.selected = 1;
    own.owner = 1;
    // With no battle flag set, the own structure gives SelectionHeroes, not SelectionStructures.
    window->ScreenFlags = 0;
    view().CountPlayerObjects();
    EXPECT_EQ(view().selectionFlags, SelectionHeroes);
}

// Object 272 was added last and has the highest id, yet the walk meets it first. The first
// selected object therefore depends on the map's bucket order, and a container with another order
// would change which one is chosen.
TEST_F(BattleViewTest, TheFirstSelectedObjectIsTheFirstInMapOrder) {
    Open();
    for (WORD id : {1, 16, 17, 272})
        Add(id).selected = 1;
    view().CountPlayerObjects();
    ASSERT_NE(view().FirstSelected(), nullptr);
    EXPECT_EQ(view().FirstSelected()->id, 272);
}

TEST_F(BattleViewTest, FindObjectAtCellTakesTheFirstInSightInMapOrder) {
    Open();
    // A nonzero fog state hides the object from the search, even when its cell matches.
    auto place = [&](WORD id, int x, int y, int fog) {
        StubObject& o = Add(id);
        o.cellX = x;
        o.cellY = y;
        o.fogState = fog;
    };
    place(1, 10, 12, 0);
    place(272, 10, 12, 1);
    place(17, 10, 12, 0);
    place(2, 11, 12, 0);
    // Three objects share the cell. 272 comes first in the walk but is in fog, so the answer is 1,
    // although 17 was added later. Once 273 is added in sight it comes before 1. A cell with no
    // object answers 0, so 0 cannot serve as an object id here.
    EXPECT_EQ(view().FindObjectAtCell(10, 12), 1);
    place(273, 10, 12, 0);
    EXPECT_EQ(view().FindObjectAtCell(10, 12), 273);
    EXPECT_EQ(view().FindObjectAtCell(11, 12), 2);
    EXPECT_EQ(view().FindObjectAtCell(12, 12), 0);
}

TEST_F(BattleViewTest, DayLightReshadesEveryTwentyGameMinutes) {
    Open();
    view().SetTerrainMap(FlatMap(16, 16));
    // The sun angle is a global that UpdateDayLight overwrites. It is saved here and put back at
    // the end so that other tests do not depend on this one.
    const double savedAngle = SunAngle;
    // Game time in ticks: 16 ticks a minute, the day starting at 6:00 (minute 360).
    const struct {
        int time;
        bool reshades;
    } cases[] = {{0, true},     {16, false},    {15, false},  {320, true},
                 {321, false},  {336, false},   {640, true},  {1600, true},
                 {1616, false}, {12000, false}, {11520, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        window->ServerTime = c.time;
        // Shades and flags are reset on each pass because the forced update at the end of the
        // previous pass left them set. With zeroed shades, a nonzero value proves that the map was
        // shaded again.
        std::fill(view().TerrainMap()->shade.begin(), view().TerrainMap()->shade.end(), 0);
        view().fogChanged = 0;
        view().FullRedraw = 0;
        ForgetSeen();
        view().UpdateDayLight(0);
        EXPECT_EQ(MiniMap().Count(MsgDayLightChanged), c.reshades ? 1 : 0);
        EXPECT_EQ(MiniMap().seen.size(), c.reshades ? 1u : 0u);
        EXPECT_EQ(view().TerrainMap()->Shade(5, 5) != 0, c.reshades);
        EXPECT_EQ(view().fogChanged, c.reshades ? 1 : 0);
        EXPECT_EQ(view().FullRedraw, c.reshades ? 1 : 0);
        // Forced, always.
        ForgetSeen();
        view().UpdateDayLight(1);
        EXPECT_EQ(MiniMap().Count(MsgDayLightChanged), 1);
    }
    // The sun of the game time: 6:00 is the morning sun.
    window->ServerTime = 0;
    view().UpdateDayLight(1);
    // The map keeps the angle it was shaded with, equal to the global. At 6:00 it is minus a
    // quarter of pi. These checks do not abort the test, so the restore below is still reached.
    EXPECT_DOUBLE_EQ(view().TerrainMap()->sunAngle, SunAngle);
    EXPECT_NEAR(SunAngle, -0.78539815, 1e-9);
    SunAngle = savedAngle;
}

// Even a forced update does nothing without a terrain map or without the shown flag. An open shop
// does not matter by itself: with both flags set the daylight runs.
TEST_F(BattleViewTest, DayLightNeedsTheBattleAndATerrainMap) {
    Open();
    view().UpdateDayLight(1);
    EXPECT_EQ(MiniMap().Count(MsgDayLightChanged), 0);
    view().SetTerrainMap(FlatMap(16, 16));
    window->ScreenFlags = BattleShopOpen;
    view().UpdateDayLight(1);
    EXPECT_EQ(MiniMap().Count(MsgDayLightChanged), 0);
    window->ScreenFlags = BattleShown | BattleShopOpen;
    view().UpdateDayLight(1);
    EXPECT_EQ(MiniMap().Count(MsgDayLightChanged), 1);
    // The tick runs the daylight too.
    window->ServerTime = 320;
    view().HandleMessage(MsgViewTick, 0, 0);
    EXPECT_EQ(MiniMap().Count(MsgDayLightChanged), 2);
}

// A mark's key holds x in the low byte and y in the next: 3 | 4 << 8 is 0x0403, cell (3, 4). Its
// shade goes to the corners (3, 4), (4, 4), (3, 5) and (4, 5).
TEST_F(BattleViewTest, CellMarksSetTheShadeOfTheirFourCorners) {
    Open();
    view().SetTerrainMap(FlatMap(16, 16));
    window->ServerTime = 0;
    view().cellMarks.Set(3 | 4 << 8, 0x20000);
    view().cellMarks.Set(8 | 8 << 8, 0x1000);
    // Carries both bits at once. The result is 80, as for 0x20000 alone, so that bit wins over
    // 0x1000, which would give 0. The mark 0x8 below changes no shade, and its cell keeps 46.
    view().cellMarks.Set(11 | 2 << 8, 0x21000);
    view().cellMarks.Set(6 | 6 << 8, 0x8);
    // On the map's last cell: only the cell itself is on the map.
    view().cellMarks.Set(15 | 15 << 8, 0x20000);
    view().UpdateDayLight(1);
    const CTerrainMap& map = *view().TerrainMap();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Flat ground under the morning sun gives 46, and the outermost ring of the map stays
            // 0. Marks are applied after this, so the one at (15, 15) puts 80 on the ring; its
            // other three corners would lie at 16, outside the map.
            int expected = (x >= 1 && x <= 14 && y >= 1 && y <= 14) ? 46 : 0;
            if ((x == 3 || x == 4) && (y == 4 || y == 5))
                expected = 80;
            if ((x == 8 || x == 9) && (y == 8 || y == 9))
                expected = 0;
            if ((x == 11 || x == 12) && (y == 2 || y == 3))
                expected = 80;
            if (x == 15 && y == 15)
                expected = 80;
            EXPECT_EQ(map.Shade(x, y), expected) << x << "," << y;
        }
    }
}

// Entries 0 (computer, the view's own first entry), 1 (human), 2 (computer), 3 (human).
void AddPlayers(CBattleView& view, int own) {
    // Entries made from index and colour have no flags and so count as human; just entry 2 gets
    // the computer flag. Entry 0 is left as it is, and callers that need it must make sure it
    // exists.
    view.SetPlayer(1, std::make_unique<CPlayer>(1, 1));
    auto computer = std::make_unique<CPlayer>(2, 2);
    computer->flags = PlayerFlagComputer;
    view.SetPlayer(2, std::move(computer));
    view.SetPlayer(3, std::make_unique<CPlayer>(3, 3));
    view.SetOwnPlayer(own);
}

TEST_F(BattleViewTest, ClearingKeepsTheHumanEntriesOrOnlyEntryZero) {
    Open();
    // With keep 0 the human entries 1 and 3 stay and entry 0 goes. The own index survives only if
    // its entry does: own player 2 is a computer, so it becomes -1. With keep 1 everything but
    // entry 0 goes, the own entry included.
    const struct {
        int keep;
        int own;
        std::vector<bool> kept;
        int ownAfter;
    } cases[] = {
        {0, 1, {false, true, false, true}, 1},
        {0, 2, {false, true, false, true}, -1},
        {1, 3, {true, false, false, false}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keep << " " << c.own);
        // A pass with keep 0 removed entry 0, so it is made again with the factory's index, colour
        // and flag before the next pass.
        if (!view().PlayerAt(0)) {
            auto first = std::make_unique<CPlayer>(0, 15);
            first->flags = PlayerFlagComputer;
            view().SetPlayer(0, std::move(first));
        }
        AddPlayers(view(), c.own);
        Add(20).selected = 1;
        view().SetHeroUnit(20);
        view().AddProjectile(std::make_unique<StubObject>(0, GameObjectClass::Projectile));
        view().SetTerrainMap(FlatMap(40, 40));
        view().cellMarks.Set(0x0101, 8);
        view().damageNumbers.push_back(NumberOf(20));
        view().CountPlayerObjects();

        view().ClearObjects(c.keep);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(view().PlayerAt(i) != nullptr, c.kept[size_t(i)]) << i;
        EXPECT_EQ(view().OwnPlayerIndex(), c.ownAfter);
        EXPECT_EQ(view().OwnPlayer() != nullptr, c.ownAfter >= 0);
        EXPECT_TRUE(view().Objects().Empty());
        EXPECT_TRUE(view().Projectiles().Empty());
        EXPECT_EQ(view().HeroUnit(), nullptr);
        EXPECT_EQ(view().FirstSelected(), nullptr);
        EXPECT_EQ(view().TerrainMap(), nullptr);
        EXPECT_TRUE(view().cellMarks.Empty());
        EXPECT_TRUE(view().damageNumbers.empty());
    }
}

// Unlike ClearObjects, ending a mission keeps the own entry whatever its flags. Player 2 is chosen
// as the own one because it is a computer, which a rule based on humans would have dropped.
TEST_F(BattleViewTest, EndingAMissionKeepsTheOwnEntryAndEntryZero) {
    Open();
    int partiesStored = 0;
    // The order matters: storing after the objects were removed would find no hero. The hero is
    // checked on the first call alone, since the second ending below has none but still calls this
    // service.
    AppServices().storePartyFromWorld = [&] {
        // The party is stored while the world's objects are still there.
        if (++partiesStored == 1) {
            EXPECT_NE(view().HeroUnit(), nullptr);
        }
    };
    AddPlayers(view(), 2);
    Add(30);
    Add(31).selected = 1;
    view().SetHeroUnit(30);
    view().SetTerrainMap(FlatMap(40, 40));
    view().cellMarks.Set(0x0101, 8);
    view().flashCells.Set(0x0101, 3);
    view().CountPlayerObjects();
    ForgetSeen();

    view().EndMission();
    EXPECT_EQ(partiesStored, 1);
    // The hero was selected before it went.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"30 select 1"}));
    EXPECT_EQ(log.deleted, 2);
    EXPECT_NE(view().PlayerAt(0), nullptr);
    EXPECT_EQ(view().PlayerAt(1), nullptr);
    EXPECT_NE(view().PlayerAt(2), nullptr);
    EXPECT_EQ(view().PlayerAt(3), nullptr);
    EXPECT_EQ(view().OwnPlayer(), view().PlayerAt(2));
    EXPECT_EQ(view().HeroUnit(), nullptr);
    EXPECT_EQ(view().TerrainMap(), nullptr);
    EXPECT_TRUE(view().cellMarks.Empty());
    EXPECT_TRUE(view().flashCells.Empty());
    // The recount.
    EXPECT_EQ(view().SelectedCount(), 0);
    EXPECT_EQ(RightColumn().Count(MsgNoCommands), 1);
    // Ending again with nothing there is harmless.
    view().EndMission();
    EXPECT_EQ(partiesStored, 2);
}

// The player's living people stay for the next mission, as the host keeps them: at rest,
// healed, their effects over, the hero still the hero and selected; the rest goes.
TEST_F(BattleViewTest, EndingAMissionKeepsThePlayersLivingPeople) {
    Open();
    AddPlayers(view(), 1);
    // A unit is kept when three things hold: its owner is the own player, it is alive, and it has
    // either human flag. Each row that goes breaks one of them: 43 and 44 are not alive, 45 has no
    // human flag, 46 belongs to another human. Row 47 fails on owner and flag. That leaves 40, 41
    // and 42.
    const struct {
        WORD id;
        int owner;
        BYTE life;
        DWORD flags;
        bool kept;
    } units[] = {
        {40, 1, LifeAlive, UnitFlagComposedHuman | UnitFlagHero, true},
        {41, 1, LifeAlive, UnitFlagHuman, true},
        {42, 1, LifeAlive, UnitFlagComposedHuman, true},
        {43, 1, LifeRemains, UnitFlagHuman, false},
        {44, 1, LifeFalling, UnitFlagHuman, false},
        {45, 1, LifeAlive, 0, false},
        {46, 3, LifeAlive, UnitFlagHuman, false},
        {47, 2, LifeAlive, 0, false},
    };
    for (const auto& u : units) {
        // Real units are needed here, not the recording objects, because the checks read the
        // fields that EndMission resets. Each is given a value that differs from the state at
        // rest, so a skipped reset shows.
        std::unique_ptr<CUnit> unit = MakeUnit(false);
        unit->id = u.id;
        unit->owner = u.owner;
        unit->lifeState = u.life;
        unit->unitFlags = u.flags;
        unit->hitPoints = 3;
        unit->maxHitPoints = 20;
        unit->mana = 1;
        unit->maxMana = 9;
        unit->command = CommandWalk;
        unit->ticksLeft = 5;
        unit->targetX = 512;
        unit->effects = {0x00030010};
        unit->lastRevealX = unit->posX;
        view().AddObject(std::move(unit));
    }
    Add(50, GameObjectClass::Structure);
    view().SetHeroUnit(40);
    view().AddProjectile(std::make_unique<StubObject>(0, GameObjectClass::Projectile));
    view().damageNumbers.push_back(NumberOf(41));
    view().SetTerrainMap(FlatMap(40, 40));

    view().EndMission();
    std::vector<WORD> kept;
    view().Objects().ForEach([&](WORD id, const std::unique_ptr<CGameObject>&) {
        kept.push_back(id);
    });
    // The map's walk does not follow the ids. Sorting makes the list comparable with the table,
    // whose ids ascend.
    std::sort(kept.begin(), kept.end());
    std::vector<WORD> expected;
    for (const auto& u : units)
        if (u.kept)
            expected.push_back(u.id);
    EXPECT_EQ(kept, expected);
    ASSERT_NE(view().HeroUnit(), nullptr);
    EXPECT_EQ(view().HeroUnit()->id, 40);
    // The hero was never selected above, so both the selection and the first selected object come
    // from EndMission and its recount.
    EXPECT_EQ(view().HeroUnit()->selected, 1);
    EXPECT_EQ(view().FirstSelected(), view().HeroUnit());
    for (WORD id : kept) {
        SCOPED_TRACE(id);
        const CUnit* unit = AsUnit(view().ObjectAt(id));
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->hitPoints, 20);
        EXPECT_EQ(unit->mana, 9);
        EXPECT_EQ(unit->ticksLeft, 0);
        EXPECT_EQ(unit->command, 0);
        EXPECT_TRUE(unit->effects.empty());
        EXPECT_EQ(unit->lastRevealX, -1);
    }
    EXPECT_TRUE(view().Projectiles().Empty());
    EXPECT_TRUE(view().damageNumbers.empty());
    EXPECT_EQ(view().TerrainMap(), nullptr);
    EXPECT_EQ(view().OwnPlayerIndex(), 1);
}

TEST_F(BattleViewTest, EndingAMissionStopsTheSounds) {
    Open();
    ASSERT_NE(GetSfx(50), nullptr);
    // A sound must really be playing and loaded beforehand, or the checks after the mission would
    // pass without EndMission doing anything.
    ASSERT_NE(GetSfx(50)->Play(0, 0, 1, 100, 0), nullptr);
    ASSERT_TRUE(GetSfx(50)->loaded);
    view().EndMission();
    EXPECT_EQ(GetSfx(50)->IsPlaying(), nullptr);
    // Stopping is not enough: the sample is unloaded too, while the sound entry itself remains and
    // can still be asked for.
    EXPECT_FALSE(GetSfx(50)->loaded);
}

// The hero is a valid speaker from the start, so each null comes from the session mode or the
// switched-off acknowledgement and not from an empty list.
TEST_F(BattleViewTest, TheSpeakerIsPickedOnlyInSinglePlayer) {
    Open();
    StubObject& hero = Add(1);
    hero.selected = 1;
    hero.hitPoints = 5;
    hero.unitFlags = UnitFlagComposedHuman;
    for (int mode : {SessionClient, SessionHostAndPlay, SessionDedicatedServer}) {
        SessionMode = mode;
        EXPECT_EQ(view().PickSpeaker(), nullptr) << mode;
    }
    SessionMode = SessionSinglePlayer;
    GameOptions.Acknowledgement = 0;
    EXPECT_EQ(view().PickSpeaker(), nullptr);
    GameOptions.Acknowledgement = 1;
    EXPECT_EQ(view().PickSpeaker(), &hero);
}

// Three lists are tried in turn: composed humans with or without a weapon, then humans with a
// weapon, then the remaining humans. A later list is used only when those before it are empty, so
// adding unit 7 pushes out the armed humans 2 and 3.
TEST_F(BattleViewTest, TheSpeakerComesFromTheFirstListThatHasOne) {
    Open();
    // Ids in the order the walk meets them: one bucket, newest first.
    auto unit = [&](WORD id, DWORD flags, bool weapon, short hp = 10, int selected = 1,
                    GameObjectClass tag = GameObjectClass::Unit) -> StubObject& {
        StubObject& o = Add(id, tag);
        o.unitFlags = flags;
        o.weapon = weapon;
        o.hitPoints = hp;
        o.selected = selected;
        return o;
    };
    // The choice is predicted by giving a second generator the same seed. The draw is scaled by
    // list size / 32768: with two entries, 16383 gives index 0 and 16384 gives index 1.
    // PickSpeaker must use the first draw after seeding, and the list must be in walk order, or
    // the prediction fails.
    auto expectSeeded = [&](const std::vector<WORD>& list) {
        crt_srand(1234);
        CRunTimeRandom same;
        same.Seed(1234);
        const size_t i = size_t(same.Next()) * list.size() / 32768;
        const CGameObject* picked = view().PickSpeaker();
        ASSERT_NE(picked, nullptr);
        EXPECT_EQ(picked->id, list[i]);
    };
    unit(1, UnitFlagHuman, false);
    EXPECT_EQ(view().PickSpeaker()->id, 1);
    unit(2, UnitFlagHuman, true);
    unit(3, UnitFlagHuman, true);
    unit(4, UnitFlagHuman, true, 0);     // dead
    unit(5, UnitFlagHuman, true, 10, 0); // not selected
    unit(6, 0, true);                    // a monster
    // Humans with weapons, in map order (newest first in the bucket).
    expectSeeded({3, 2});
    unit(7, UnitFlagComposedHuman, false);
    // Has both human flags and belongs to the first list. The air unit class does not rule it out,
    // while unit 9 is left out because its hit points are below zero.
    unit(8, UnitFlagComposedHuman | UnitFlagHuman, true, 10, 1, GameObjectClass::AirUnit);
    unit(9, UnitFlagComposedHuman, true, -3);
    expectSeeded({8, 7});
    view().ClearObjects(1);
    // An armed monster and a structure, both selected, fill none of the lists, so there is no
    // speaker and callers must expect null.
    unit(1, 0, true);
    Add(2, GameObjectClass::Structure).selected = 1;
    EXPECT_EQ(view().PickSpeaker(), nullptr);
}

TEST_F(BattleViewTest, MessagesGoToTheToolkitFirstThenToTheView) {
    Open();
    view().SetTerrainMap(FlatMap(64, 64));
    view().originX = view().originY = 20;
    // 1030 sets the origin.
    EXPECT_EQ(view().HandleMessage(MsgSetOrigin, 30, 25), 1);
    // The message stores the distance still to scroll, 30 - 20 and 25 - 20. For -4 the plain
    // distance would be -24, but -12 is stored, which leads to origin 8. The argument has to be
    // read as signed for this to work.
    EXPECT_EQ(view().pendingScrollX, 10);
    EXPECT_EQ(view().pendingScrollY, 5);
    EXPECT_EQ(view().HandleMessage(MsgSetOrigin, WPARAM(-4), -4), 1);
    EXPECT_EQ(view().pendingScrollX, -12);
    // A child that answers keeps the message.
    auto* child = new RecordingPanel(77, CRect(0, 0, 10, 10));
    // A nonzero answer from a child ends the handling: the view returns that 5 and its pending
    // scroll stays as it was. The child is taken off again so that the messages below reach the
    // view.
    child->answer = 5;
    view().AddChild(child);
    EXPECT_EQ(view().HandleMessage(MsgSetOrigin, 40, 40), 5);
    EXPECT_EQ(view().pendingScrollX, -12);
    view().DeleteChild(child);
    // 1029 empties the selection.
    Add(1).selected = 1;
    view().CountPlayerObjects();
    // No command mode is active, so this cancel falls through to the selection.
    EXPECT_EQ(view().HandleMessage(MsgCancelCommand, 0, 0), 1);
    EXPECT_EQ(view().SelectedCount(), 0);
    // 1036 clicks; 1038 and 1039 toggle the panels.
    EXPECT_EQ(view().HandleMessage(MsgCommandButton, 2, 0), 1);
    EXPECT_TRUE(EffectPlayed(1));
    EXPECT_EQ(view().HandleMessage(MsgToggleSidePanel, 0, 0), 1);
    EXPECT_TRUE(view().IsSidePanelShown());
    EXPECT_EQ(view().HandleMessage(MsgToggleSidePanel, 0, 0), 1);
    EXPECT_FALSE(view().IsSidePanelShown());
    EXPECT_EQ(view().HandleMessage(MsgToggleBottomBar, 0, 0), 1);
    EXPECT_TRUE(view().IsBottomBarShown());
    EXPECT_EQ(view().HandleMessage(MsgToggleBottomBar, 0, 0), 1);
    EXPECT_FALSE(view().IsBottomBarShown());
    // 1156, 1026 and others answer 0.
    // 1156 forgets the ambient origin, so the update it runs takes the view's.
    view().ambientOriginX = 7;
    EXPECT_EQ(view().HandleMessage(MsgResetAmbientSound, 0, 0), 0);
    EXPECT_EQ(view().ambientOriginX, view().originX);
    EXPECT_EQ(view().HandleMessage(MsgViewDraw, 0, 0), 0);
    EXPECT_EQ(view().drawCounter, 1);
    EXPECT_EQ(view().HandleMessage(1234, 0, 0), 0);
    // Outside the battle 1156 does nothing and nothing is drawn.
    window->ScreenFlags = 0;
    view().ambientOriginX = 7;
    view().HandleMessage(MsgResetAmbientSound, 0, 0);
    EXPECT_EQ(view().ambientOriginX, 7);
    view().HandleMessage(MsgViewDraw, 0, 0);
    EXPECT_EQ(view().drawCounter, 1);
}

// One cancel undoes one level. With a command mode active it resets the mode, hides the bottom bar
// and releases the button; the next one empties the selection by telling each object, which the
// log records.
TEST_F(BattleViewTest, CancellingEndsTheCommandModeFirst) {
    Open();
    Add(1).selected = 1;
    view().CountPlayerObjects();
    view().ShowBottomBar();
    view().commandMode = 5;
    ForgetSeen();
    view().CancelCommandOrSelection();
    EXPECT_EQ(view().commandMode, 0);
    EXPECT_FALSE(view().IsBottomBarShown());
    EXPECT_EQ(CommandPanel().Count(MsgReleaseButton), 1);
    // The selection stays until the next cancel.
    EXPECT_EQ(view().SelectedCount(), 1);
    view().CancelCommandOrSelection();
    EXPECT_EQ(view().SelectedCount(), 0);
    EXPECT_EQ(log.calls.back(), "1 select 0");
}

TEST_F(BattleViewTest, FramesAndFogNeedATerrainMap) {
    Open();
    view().Draw();
    EXPECT_EQ(view().drawCounter, 0);
    // Many steps run without a map, so that work done on just some of the ticks also meets the
    // missing map.
    for (int i = 0; i < 64; ++i)
        view().UpdateObjects();
    view().SetTerrainMap(FlatMap(40, 40));
    view().Draw();
    // Draws are counted when there is something to draw: the call made before the map was set left
    // the counter at 0.
    EXPECT_EQ(view().drawCounter, 1);
    // That frame drew the whole terrain.
    EXPECT_EQ(view().FullRedraw, 0);
}

} // namespace
} // namespace battle_test
