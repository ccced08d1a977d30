// The client's units: a command played out tick by tick (walks, turns, strikes, shots, casts,
// the fall, idling), the host kind turned into the catalogue kind and flags, layers and fog.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "shell/shellglobals.h"
#include "tests/battle/unitfixture.h"
#include "tests/shell/toolkitfixture.h"

namespace battle_test {
namespace {

// Drives units one tick at a time and checks what each tick leaves behind: position, heading,
// frame and the slots fired. Make() gives a unit to the view and returns a reference; the test
// then sets a command with its tick count and calls Tick() itself. The recording units log slot
// calls, id first, into one shared list. Other tests check layers and fog, or call ApplyKind() on
// plain units to see kind, flags and prototype values. The minimap test at the end has its own
// fixture with a display and runs once for each pixel format.
class UnitTest : public UnitClientTest {
protected:
    // A unit of the kind on the view, at the cell centre, owned by player 1.
    RecordingUnit& Make(int kind, int cell = 20) {
        auto unit = std::make_unique<RecordingUnit>(&slots);
        unit->id = static_cast<WORD>(++m_lastId);
        unit->view = &view();
        unit->kind = kind;
        unit->owner = 1;
        unit->posX = unit->drawX = Centre(cell);
        unit->posY = unit->drawY = Centre(cell);
        // Taken before the move: the view owns the unit from the next line on, but the object
        // stays where it is, so the reference holds.
        RecordingUnit& ref = *unit;
        view().AddObject(std::move(unit));
        return ref;
    }

private:
    int m_lastId = 0;
};

TEST_F(UnitTest, AWalkSharesItsWayOutOverItsTicks) {
    Open();
    struct Case {
        int ticks, dx, dy;
        std::vector<int> stepsX;
    };
    // Each tick walks the remaining way divided by the remaining ticks, so no rounding is left
    // over at the end: 100 / 3 = 33, 67 / 2 = 33, 34 / 1 = 34. Division cuts toward zero, which
    // makes the negative way the exact mirror image.
    const Case cases[] = {
        {10, 2560, 0, std::vector<int>(10, 256)},
        {3, 100, 0, {33, 33, 34}},
        {3, -100, 0, {-33, -33, -34}},
    };
    for (const Case& c : cases) {
        RecordingUnit& u = Make(1);
        u.command = CommandWalk;
        u.commandDirection = 4;
        u.ticksLeft = c.ticks;
        // For a walk the target is an offset that the ticks use up, hence the 0 at the end;
        // CommandPlace takes a map position in the same fields.
        u.targetX = c.dx;
        u.targetY = c.dy;
        const int startX = u.posX;
        std::vector<int> steps;
        for (int i = 0; i < c.ticks; ++i) {
            const int before = u.posX;
            EXPECT_EQ(u.Tick(), 1);
            steps.push_back(u.posX - before);
            EXPECT_EQ(u.drawX, u.posX);
            EXPECT_EQ(u.direction, 4);
        }
        EXPECT_EQ(steps, c.stepsX) << c.dx;
        EXPECT_EQ(u.posX, startX + c.dx);
        EXPECT_EQ(u.targetX, 0);
        EXPECT_EQ(u.ticksLeft, 0);
        EXPECT_EQ(u.shownAction, CommandWalk);
        // The frame follows the way walked, 16 units a frame.
        EXPECT_EQ(u.frame, u.stepCounter / 16);
        // Idle again: shown action 0, no frame without idle phases.
        u.Tick();
        EXPECT_EQ(u.shownAction, 0);
        EXPECT_EQ(u.frame, 0);
    }
}

TEST_F(UnitTest, ATurnTakesTheShortWayRoundWithoutWrappingItsHeading) {
    Open();
    RecordingUnit& u = Make(1);
    u.direction = 15;
    // The heading counts sixteenths of a direction, so 15 stands at 240. From 15 to 1 is two steps
    // forward or fourteen back; the short way is 32 units, shared over two ticks as 256 and 272.
    // The direction follows as 16 and 17 and is not brought back into 0 to 15, so code that reads
    // it has to mask it with 15.
    u.heading = 15 * 16;
    u.command = CommandTurn;
    u.commandDirection = 1;
    u.ticksLeft = 2;
    u.Tick();
    EXPECT_EQ(u.heading, 256);
    EXPECT_EQ(u.direction, 16);
    u.Tick();
    EXPECT_EQ(u.heading, 272);
    EXPECT_EQ(u.direction, 17);
    EXPECT_EQ(u.direction & 15, 1);
}

TEST_F(UnitTest, StrikesShotsAndCastsFireTheirSlotsAtTheirMoments) {
    Open();
    // Kind 1: attack sound at step 2. Kind 14 (archer): projectile 1, released at step 4.
    RecordingUnit& fighter = Make(1);
    fighter.command = CommandStrike;
    fighter.commandDirection = 6;
    fighter.ticksLeft = 8;
    RecordingUnit& archer = Make(14);
    archer.command = CommandShoot;
    archer.commandDirection = 2;
    archer.ticksLeft = 10;
    RecordingUnit& mage = Make(23);
    mage.command = CommandCast;
    mage.spellId = 4;
    mage.direction = 3;
    mage.commandDirection = 9;
    mage.ticksLeft = 10;
    // This spell goes off on the first tick; the cast slot still waits for step 2, the last of the
    // three ticks.
    RecordingUnit& caster = Make(23);
    caster.command = CommandCast;
    caster.spellId = SpellLaunchAtOnce;
    caster.ticksLeft = 3;

    std::vector<std::vector<std::string>> byTick;
    for (int t = 0; t < 8; ++t) {
        // Cleared before each round, so byTick[t] holds just the slots fired at step t, in the
        // order the units are ticked.
        slots.clear();
        for (RecordingUnit* u : {&fighter, &archer, &mage, &caster})
            u->Tick();
        byTick.push_back(slots);
    }
    using V = std::vector<std::string>;
    EXPECT_EQ(byTick[0], (V{"4 spell"}));
    EXPECT_EQ(byTick[2], (V{"1 attack", "2 attack", "3 cast", "4 cast"}));
    // The mage (shoot delay 5) launches its spell at step 5.
    EXPECT_EQ(byTick[4], (V{"2 missile"}));
    EXPECT_EQ(byTick[5], (V{"3 spell"}));
    EXPECT_EQ(fighter.direction, 6);
    EXPECT_EQ(archer.direction, 2);
    // A cast keeps the facing.
    EXPECT_EQ(mage.direction, 3);
    EXPECT_EQ(fighter.frame, 7);
}

TEST_F(UnitTest, TheFallPlacesTheUnitAndRemainsAreNeverRemoved) {
    Open();
    RecordingUnit& u = Make(1);
    u.command = CommandPlace;
    // A position on the map, taken in full on the first tick although two are left; the second
    // tick only moves the frame on.
    u.targetX = Centre(21);
    u.targetY = Centre(22);
    u.ticksLeft = 2;
    u.lifeState = LifeFalling;
    u.Tick();
    EXPECT_EQ(u.posX, Centre(21));
    EXPECT_EQ(u.drawY, Centre(22));
    EXPECT_EQ(u.frame, 0);
    u.Tick();
    EXPECT_EQ(u.frame, 1);
    u.lifeState = 4;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(u.Tick(), 1);
}

TEST_F(UnitTest, AnIdleUnitStepsThroughItsIdleSequence) {
    Open();
    RecordingUnit& bat = Make(74); // two idle phases
    bat.dirty = 0;
    std::vector<int> frames;
    for (int i = 0; i < 5; ++i) {
        bat.Tick();
        frames.push_back(bat.frame);
        EXPECT_EQ(bat.dirty, 1);
    }
    const CUnitDesc* e = GetUnitDesc(74);
    ASSERT_NE(e, nullptr);
    // The first tick already moves on to entry 1, and the count wraps at the sequence length: a
    // length of 3 would give 1, 2, 0, 1, 2.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(frames[static_cast<size_t>(i)], (i + 1) % e->idleSequenceLength);
    // Without idle phases and effects a resting unit is not drawn again.
    RecordingUnit& still = Make(1);
    // This tick lets the new unit settle; only then does a cleared mark show that a further tick
    // asks for no drawing.
    still.Tick();
    still.dirty = 0;
    still.Tick();
    EXPECT_EQ(still.dirty, 0);
}

TEST_F(UnitTest, RemainsAndUnitsOffTheMapLieInLayerFourFlyersInThree) {
    Open();
    view().SetTerrainMap(FlatMap(64, 64));
    // Layer cells count from the view's origin: map cell 14 is column and row 4, hence the - 10 in
    // the lookup below.
    view().originX = view().originY = 10;
    Animation = 1;
    RecordingUnit& walker = Make(1, 14);
    RecordingUnit& hidden = Make(1, 15);
    hidden.unitFlags |= UnitFlagHidden;
    RecordingUnit& dead = Make(1, 16);
    dead.lifeState = LifeRemains;
    auto flyer = std::make_unique<RecordingAirUnit>(&slots);
    flyer->id = 40;
    flyer->view = &view();
    flyer->kind = 76;
    flyer->posX = flyer->drawX = flyer->posY = flyer->drawY = Centre(17);
    EXPECT_EQ(flyer->height, CAirUnit::FlightHeight);
    CUnit* air = static_cast<CUnit*>(view().AddObject(std::move(flyer)));

    struct Case {
        CUnit* unit;
        int cell;
        int layer;
    };
    for (const Case& c : {Case{&walker, 14, LayerWalking}, Case{&hidden, 15, LayerFallen},
                          Case{&dead, 16, LayerFallen}, Case{air, 17, LayerFlying}}) {
        c.unit->ComputeScreenPos();
        c.unit->RegisterInLayers();
        ASSERT_EQ(c.unit->onScreen, 1);
        const int i = view().CellIndex(c.cell - 10, c.cell - 10);
        // Looks at every layer, so a unit has to be in its own and in no other; separate cells
        // keep the four units apart.
        for (int layer = 0; layer < LayerCount; ++layer)
            EXPECT_EQ(view().layers[size_t(layer)][size_t(i)] == c.unit, layer == c.layer)
                << c.cell << " layer " << layer;
    }
    EXPECT_EQ(walker.dirty, 0);
}

TEST_F(UnitTest, WithoutAnimationADrawnUnitMarksItsAreaDirty) {
    Open();
    view().SetTerrainMap(FlatMap(64, 64));
    view().originX = view().originY = 10;
    Animation = 0;
    RecordingUnit& u = Make(1, 14);
    u.ComputeScreenPos();
    u.RegisterInLayers();
    Animation = 1;
    const CUnitDesc& e = *GetUnitDesc(1);
    // Left and right lie on multiples of 32, top and bottom stay exact. A picture 64 wide at x 70
    // would reach from 64 to 160: its right edge 134 goes down to 128, plus 32. An edge already on
    // a multiple still moves on by 32.
    const int left = (u.centreScreenX - e.centerX) & ~31;
    const int top = u.centreScreenY - e.centerY;
    EXPECT_EQ(view().dirtyRect.left, left);
    EXPECT_EQ(view().dirtyRect.top, top);
    EXPECT_EQ(view().dirtyRect.right, ((u.centreScreenX - e.centerX + e.width) & ~31) + 32);
    EXPECT_EQ(view().dirtyRect.bottom, top + e.height);
}

TEST_F(UnitTest, FogHidesUnitsOffTheMapShowsAlliesAndDeselectsTheHidden) {
    OpenLinked();
    view().SetTerrainMap(FlatMap(64, 64));
    PlayerRecord(1, 2, "Ann");
    PlayerRecord(2, 3, "Bob");
    // The tick flushes the two player records to the client, and handling it comes before
    // OwnPlayer() is asked.
    Tick(1);
    ASSERT_TRUE(view().HandleServerMessages(MsgTick));
    CPlayer* own = view().OwnPlayer();
    ASSERT_NE(own, nullptr);
    RecordingUnit& ally = Make(1, 20);
    ally.owner = 2;
    own->relations[2] = PlayerRelationSharesSight;
    ally.cellX = ally.cellY = 20;
    // The test has set no sight bits at this point; the shared-sight relation is what shows the
    // unit.
    EXPECT_EQ(ally.UpdateFog(), 0);
    EXPECT_EQ(ally.fogState, 0);
    // Off the map even an ally is hidden; selected, it leaves the selection.
    ally.unitFlags |= UnitFlagHidden;
    ally.selected = 1;
    EXPECT_EQ(ally.UpdateFog(), 1);
    EXPECT_EQ(ally.fogState, 1);
    EXPECT_EQ(ally.selected, 0);
    // Other units by the sight bits of the 2 x 2 tiles at their cell.
    RecordingUnit& foe = Make(1, 30);
    foe.owner = 3;
    foe.cellX = foe.cellY = 30;
    foe.UpdateFog();
    EXPECT_EQ(foe.fogState, 1);
    // Sight on one of the four tiles, here the far corner of cell 30, is enough to show the unit.
    view().TerrainMap()->tiles[view().TerrainMap()->Index(31, 31)] |= TileSightBits;
    foe.UpdateFog();
    EXPECT_EQ(foe.fogState, 0);
}

// --- The kind

struct KindCase {
    int kind;
    int variantByte;
    int kindAfter;
    int variantAfter;
    DWORD flags;
};

TEST_F(UnitTest, HostKindsBecomeCatalogueKindsAndFlags) {
    // Counted from 33, bit 0 of a hero's kind gives flag 0x04 and bit 1 gives 0x02: 36 - 33 = 3
    // sets both, 37 - 33 = 4 neither. For kind 23 the top bit of the variant byte brings the same
    // two flags and is taken off, 0x83 becoming 3, while kind 32 keeps 0x83 whole.
    const KindCase cases[] = {
        // The heroes as the host makes them: 33 and 34 fighters, 35 and 36 mages, each male
        // and female; the bits go on the same way above them.
        {33, 5, 1, 5, 0x09},        {34, 5, 1, 5, 0x09 | 0x04},
        {35, 5, 1, 5, 0x09 | 0x02}, {36, 5, 1, 5, 0x09 | 0x06},
        {37, 5, 1, 5, 0x09},        {38, 5, 1, 5, 0x09 | 0x04},
        {39, 5, 1, 5, 0x09 | 0x02}, {40, 5, 1, 5, 0x09 | 0x06},
        {10, 3, 10, 3, 0x18},       {23, 0x83, 23, 3, 0x18 | 0x04 | 0x02},
        {32, 0x83, 32, 0x83, 0x80}, {90, 2, 90, 2, 0x80},
    };
    for (const KindCase& c : cases) {
        CUnit u;
        u.kind = c.kind;
        u.unitFlags = UnitFlagHidden | UnitFlagHero;
        u.hitPoints = 7;
        u.ApplyKind(c.variantByte);
        EXPECT_EQ(u.kind, c.kindAfter) << c.kind;
        EXPECT_EQ(u.variant, c.variantAfter) << c.kind;
        // The hidden flag stays; the rest is the kind's.
        const DWORD expected = c.kind == 32 || c.kind == 90 ? UnitFlagHidden | UnitFlagHero
                                                            : (c.flags | UnitFlagHidden);
        // Kinds 32 and 90 come out with the flags they had before the call, the hero flag
        // included.
        EXPECT_EQ(u.unitFlags, expected) << c.kind;
        EXPECT_EQ(u.hitPoints, 7) << c.kind;
    }
}

TEST_F(UnitTest, MonstersTakeTheirPrototypeScaledByTheCampaignsDifficulty) {
    FillSamplePrototypes();
    // The sample's Troll: kind 69, sub code 1, 150 hit points, attack 45, defence 20.
    const CMonsterValues* troll = MonsterPrototype(69, 1);
    ASSERT_NE(troll, nullptr);
    EXPECT_EQ(troll->maxHitPoints, 150);
    EXPECT_EQ(troll->combatValueA, 45);
    EXPECT_EQ(troll->combatValueC, 20);
    EXPECT_EQ(troll->combatValueB, 6);
    EXPECT_EQ(troll->damageMin, 10);
    EXPECT_EQ(troll->damageRange, 10);
    EXPECT_EQ(troll->body, 90);
    EXPECT_EQ(troll->sight, 5 << 8);
    // The Zombie (73) is marked.
    struct Case {
        int session, difficulty;
        int hp, attack, defence;
    };
    // Difficulty 0 raises the 150 hit points by half to 225 and adds 50 to attack and defence; 1
    // cuts the hit points to 99, 66 percent, and leaves the rest; 2 changes nothing. In a client
    // session the difficulty has no effect: 0 still gives 150.
    const Case cases[] = {
        {SessionSinglePlayer, 0, 225, 95, 70},
        {SessionSinglePlayer, 1, 99, 45, 20},
        {SessionSinglePlayer, 2, 150, 45, 20},
        {SessionClient, 0, 150, 45, 20},
    };
    for (const Case& c : cases) {
        SessionMode = c.session;
        ClientCampaign().difficulty = [&c] { return c.difficulty; };
        CUnit u;
        u.kind = 69;
        u.ApplyKind(1);
        EXPECT_EQ(u.kind, 69);
        EXPECT_EQ(u.variant, 1);
        EXPECT_EQ(u.hitPoints, c.hp) << c.difficulty;
        EXPECT_EQ(u.maxHitPoints, c.hp) << c.difficulty;
        EXPECT_EQ(u.combatValueA, c.attack) << c.difficulty;
        EXPECT_EQ(u.combatValueC, c.defence) << c.difficulty;
        EXPECT_EQ(u.monsterFlag, 0);
    }
    SessionMode = SessionSinglePlayer;
    CUnit zombie;
    zombie.kind = 73;
    zombie.ApplyKind(1);
    EXPECT_EQ(zombie.monsterFlag, 2);
    // A variant without a row keeps what the unit has.
    CUnit odd;
    odd.kind = 69;
    odd.hitPoints = 3;
    // The 3 hit points stay because nothing is found for kind 69 with variant 7, yet the variant
    // itself is stored.
    odd.ApplyKind(7);
    EXPECT_EQ(odd.hitPoints, 3);
    EXPECT_EQ(odd.variant, 7);
}

} // namespace
} // namespace battle_test

namespace battle_test {
namespace {

// The minimap marks, on the display in both pixel formats.
class UnitMinimapTest : public toolkit_test::ToolkitTest,
                        public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        Open(GetParam());
        m_savedFs =
            ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("graphics.res");
        LoadUnitCatalogue();
    }
    void TearDown() override {
        FreeUnitCatalogue();
        ReplaceFileSystem(std::move(m_savedFs));
        Close();
    }
    std::unique_ptr<CFileSystem> m_savedFs;
};

TEST_P(UnitMinimapTest, UnitsInSightMarkTheMinimapInTheirOwnersColour) {
    CBattleView view(0, 0, 480, 480);
    view.SetTerrainMap(FlatMap(64, 64));
    auto owner = std::make_unique<CPlayer>(3, 5);
    view.SetPlayer(3, std::move(owner));
    for (WORD& tile : view.TerrainMap()->tiles)
        tile |= TileSightBits;
    // Around cell 40 the ground is explored but not in sight.
    for (int y = 40; y <= 41; ++y)
        for (int x = 40; x <= 41; ++x)
            view.TerrainMap()->tiles[view.TerrainMap()->Index(x, y)] &= ~TileInSight;
    // Owner 3 was made with colour 5. Reading the expected pixel from that palette lets one check
    // serve both pixel formats.
    const WORD colour = GetHumanPalette(5)->Row(8)[PlayerRampColour];
    LockBackBuffer();
    FillRect(0, 0, 200, 200, 0);
    struct Case {
        int cell;
        BYTE life;
        DWORD flags;
        int shift;
    };
    // A shift of 2 draws 1 << 2 = 4 pixels a side, and positions count from cell 8: cell 20 lands
    // at (20 - 8) * 4 = 48. A shift of -1 halves instead, so cell 30 lands at (30 - 8) / 2 = 11
    // from its origin of 150.
    const Case cases[] = {
        {20, 0, 0, 2},              // a 4 x 4 square at 100 + 12 * 4
        {30, 1, 0, -1},             // falling: one pixel per 2 x 2 cells
        {24, 2, 0, 2},              // remains: nothing
        {26, 0, UnitFlagHidden, 2}, // off the map: nothing
        {40, 0, 0, 2},              // out of sight: nothing
    };
    for (const Case& c : cases) {
        CUnit u;
        u.view = &view;
        u.owner = 3;
        u.posX = u.posY = c.cell * 256 + 128;
        u.lifeState = c.life;
        u.unitFlags = c.flags;
        u.DrawOnMinimap(c.shift < 0 ? 150 : 0, c.shift < 0 ? 150 : 0, c.shift);
    }
    UnlockBackBuffer();
    int lit = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            lit += Back(x, y) != 0;
    // The square's sixteen pixels and the single one; a mark from one of the other three cases
    // would raise the sum.
    EXPECT_EQ(lit, 16 + 1);
    EXPECT_EQ(Back(48, 48), colour);
    EXPECT_EQ(Back(51, 51), colour);
    EXPECT_EQ(Back(52, 52), 0);
    EXPECT_EQ(Back(150 + 11, 150 + 11), colour);
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, UnitMinimapTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rgb555" : "Rgb565"; });

} // namespace
} // namespace battle_test
