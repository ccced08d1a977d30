// Unit drawing: the frame table, palettes, invisibility, the overlays' bars and golden pictures of
// units acting, mirrored, shadowed and selected, in 565 and 555.
#include <gtest/gtest.h>

#include "battle/clientunit.h"
#include "battle/framesprites.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "tests/battle/unitlooksfixture.h"
#include "tests/support/goldenpicture.h"

namespace battle_test {
namespace {

using testing_support::CaptureBackBuffer;

// Sample kinds: 1 the peasant (Flip, 9 standing frames, move 1 + 4, attack 3, dying 3, bones
// 1), 14 the archer, 64 the wolf (two palettes), 67 the goblin, 70 the skeleton, 74 the ghost
// (idle 2, no dying or bones).
constexpr int kPeasant = 1;
constexpr int kArcher = 14;
constexpr int kWolf = 64;
constexpr int kGoblin = 67;
constexpr int kSkeleton = 70;
constexpr int kGhost = 74;
constexpr int kBat = 76;
// A test entry of eight stored directions (no Flip).
constexpr int kEightWay = 250;

class UnitDrawTest : public UnitLooksTest {
protected:
    void SetUp() override {
        UnitLooksTest::SetUp();
        OpenUnits();
    }
    // A test entry at kEightWay with the phase counts of the base kind, its own dying entry
    // and the base's sizes and sprite file.
    static CUnitDesc& TestEntry(int base) {
        const CUnitDesc& b = *GetUnitDesc(base);
        auto d = std::make_unique<CUnitDesc>(b);
        d->id = kEightWay;
        d->dying = kEightWay;
        d->flip = b.flip;
        d->width = b.width;
        d->height = b.height;
        d->centerX = b.centerX;
        d->centerY = b.centerY;
        if (UnitDescs.size() <= size_t(kEightWay))
            UnitDescs.resize(kEightWay + 1);
        UnitDescs[kEightWay] = std::move(d);
        return *UnitDescs[kEightWay];
    }
};

TEST_F(UnitDrawTest, TheFrameFollowsActionFacingMirrorAndPhaseCounts) {
    // An entry without Flip and without sequences: 16 standing frames, 8 directions of move
    // 2 + 6, attack 4, dying 2.
    CUnitDesc& eight = TestEntry(kPeasant);
    eight.flip = 0;
    eight.moveBeginPhases = 2;
    eight.movePhases = 6;
    eight.attackPhases = 4;
    eight.dyingPhases = 2;
    eight.bonePhases = 1;

    struct Case {
        int kind, action, direction, frame, life;
        int want;
        bool mirror;
    };
    // Peasant: B 9, n 5, M 5 (1 + 4), A 3, D 3, O 1; move sequence 0,0,1,1,2,2,3,3; attack
    // sequence 0,0,1,1,1,2,2,2.
    const Case cases[] = {
        {kPeasant, 0, 8, 0, 0, 0, false},                // standing south
        {kPeasant, 0, 4, 0, 0, 4, true},                 // east: west's frame mirrored
        {kPeasant, 0, 12, 0, 0, 4, false},               // west
        {kPeasant, 0, 0, 0, 0, 8, false},                // north
        {kPeasant, 0, 14, 0, 0, 6, false},               // north-west
        {kPeasant, 0, 2, 0, 0, 6, true},                 // north-east
        {kPeasant, 5, 4, 3, 0, 4, true},                 // turning stands
        {kPeasant, 1, 4, 0, 0, 9 + 2 * 5 + 1 + 0, true}, // walking east: stored 2, mirrored
        {kPeasant, 1, 12, 3, 0, 9 + 2 * 5 + 1 + 1, false},
        {kPeasant, 1, 8, 9, 0, 9 + 0 + 1 + 0, false},      // the sequence wraps
        {kPeasant, 3, 8, 2, 0, 9 + 5 * 5 + 1, false},      // attack
        {kPeasant, 7, 0, 7, 0, 9 + 25 + 4 * 3 + 2, false}, // shot, north
        {kPeasant, 8, 8, 40, 0, 9 + 25 + 2, false},        // past the sequence: its last
        {kPeasant, 6, 8, 3, 1, 9 + 5 * 8 + 1, false},      // falling: two ticks a frame
        {kPeasant, 0, 8, 0, 1, 9 + 40 + 2, false},         // fallen: the last falling frame
        {kPeasant, 0, 8, 0, 2, 9 + 5 * 11, false},         // remains
        {kPeasant, 0, 0, 0, 3, 9 + 55 + 4 + 1, false},
        {kGhost, 0, 8, 9, 0, 9 + 5 * 7 + 1, false}, // idle: sequence 0 x 8, 1 x 8
        {kGhost, 0, 4, 0, 0, 9 + 35 + 2 * 2, true},
        {kGhost, 0, 8, 0, 2, 9 + 35, false}, // idle phases win over remains
        {kEightWay, 0, 4, 0, 0, 12, false},  // every facing stored
        {kEightWay, 1, 4, 0, 0, 16 + 6 * 8 + 2, false},
        {kEightWay, 3, 10, 1, 0, 16 + 8 * 8 + 1 * 4 + 1, false},
        {kEightWay, 6, 2, 2, 1, 16 + 8 * 12 + 5 * 2 + 1, false},
    };
    CUnit& u = AddUnit(1, kPeasant, kOwn, 20, 20);
    for (const Case& c : cases) {
        u.kind = c.kind;
        u.shownAction = c.action;
        u.direction = c.direction;
        u.frame = c.frame;
        u.lifeState = static_cast<BYTE>(c.life);
        const CUnit::Look look = u.ChooseLook();
        ASSERT_NE(look.entry, nullptr);
        EXPECT_EQ(look.frame, c.want) << c.kind << " action " << c.action << " facing "
                                      << c.direction << " frame " << c.frame;
        EXPECT_EQ(look.mirror, c.mirror)
            << c.kind << " action " << c.action << " facing " << c.direction;
        EXPECT_FALSE(look.grey);
    }
}

TEST_F(UnitDrawTest, EffectFortyEightShowsTheStandingFrameInGrey) {
    CUnit& u = AddUnit(1, kWolf, kEnemy, 20, 20);
    u.variant = 2;
    u.shownAction = CommandStrike;
    u.direction = 12;
    u.frame = 2;
    EXPECT_EQ(u.LookPalette(u.ChooseLook()), GetUnitDesc(kWolf)->GetPalette(1));
    u.effects.push_back(48u << 16 | 0xFFFF);
    const CUnit::Look look = u.ChooseLook();
    EXPECT_EQ(look.frame, 4);
    EXPECT_TRUE(look.grey);
    EXPECT_EQ(u.LookPalette(look), GetUnitDesc(kWolf)->GetGreyPalette());
    // Players' units turn to the grey player palette.
    CUnit& p = AddUnit(2, kPeasant, kOwn, 22, 20);
    EXPECT_EQ(p.LookPalette(p.ChooseLook()), GetHumanPalette(2));
    p.effects.push_back(48u << 16 | 5);
    EXPECT_EQ(p.LookPalette(p.ChooseLook()), GetHumanPalette(16));
    // Remains beyond the second stage are not turned.
    u.lifeState = 3;
    u.shownAction = 0;
    EXPECT_FALSE(u.ChooseLook().grey);
}

TEST_F(UnitDrawTest, APaletteVariantIsHeldToTheEntrysPalettes) {
    CUnit& u = AddUnit(1, kWolf, kEnemy, 20, 20);
    const CUnitDesc* wolf = GetUnitDesc(kWolf);
    for (const auto& [v, want] : {std::pair{0, 0}, {1, 0}, {2, 1}, {3, 1}, {-5, 0}}) {
        u.variant = v;
        EXPECT_EQ(u.LookPalette(u.ChooseLook()), GetUnitDesc(kWolf)->GetPalette(want)) << v;
    }
    // Palette 1: the entry's first, whatever the variant.
    CUnit& g = AddUnit(2, kGoblin, kEnemy, 22, 20);
    g.variant = 2;
    EXPECT_EQ(g.LookPalette(g.ChooseLook()), GetUnitDesc(kGoblin)->GetPalette(0));
    EXPECT_NE(wolf, nullptr);
}

TEST_F(UnitDrawTest, FramesBeyondTheSetDrawNothingAndNoLaterEffectPoints) {
    const RECT area{0, 0, 200, 200};
    LockBackBuffer();
    Fill(area, 30, 60, 90);
    const auto before = CaptureBackBuffer(area).rgb;
    // A composed figure on a set too small for its remains frame.
    CUnit& u = AddUnit(1, kPeasant, kOwn, 11, 11);
    u.unitFlags = UnitFlagComposedHuman;
    std::string reason;
    u.bodySprites = ReadSpriteSet("graphics\\units\\monsters\\ghost\\sprites.256", &reason);
    ASSERT_NE(u.bodySprites, nullptr) << reason;
    u.lifeState = 2;
    u.direction = 0;
    ASSERT_GE(u.ChooseLook().frame, u.bodySprites->FrameCount());
    u.effectPoints = {{0, 0, 0, 18, 1}};
    u.DrawBody(0, 0, 4);
    u.DrawShadow(0, 0, 4);
    EXPECT_EQ(CaptureBackBuffer(area).rgb, before);
    // On a frame the set has, body and point are drawn.
    u.lifeState = 0;
    u.DrawBody(0, 0, 4);
    EXPECT_NE(CaptureBackBuffer(area).rgb, before);
    // A catalogue unit whose frame lies beyond its sprite file is checked the same way: the
    // peasant's layout over the ghost's smaller set.
    Fill(area, 30, 60, 90);
    CUnitDesc& entry = TestEntry(kPeasant);
    entry.file = GetUnitDesc(kGhost)->file;
    CUnit& g = AddUnit(2, kEightWay, kEnemy, 12, 11);
    g.lifeState = 2;
    g.direction = 0;
    g.effectPoints = {{0, 0, 0, 18, 1}};
    g.DrawBody(0, 0, 4);
    g.DrawShadow(0, 0, 4);
    EXPECT_EQ(CaptureBackBuffer(area).rgb, before);
    g.lifeState = 0;
    g.DrawBody(0, 0, 4);
    EXPECT_NE(CaptureBackBuffer(area).rgb, before);
    UnlockBackBuffer();
}

TEST_F(UnitDrawTest, InvisibleEnemiesDrawNothingAndInvisibleAlliesAreTranslucent) {
    const RECT area{0, 0, 200, 200};
    LockBackBuffer();
    Fill(area, 30, 60, 90);
    const auto empty = CaptureBackBuffer(area).rgb;
    CUnit& enemy = AddUnit(1, kGoblin, kEnemy, 11, 11);
    enemy.selected = 1;
    enemy.effects.push_back(38u << 16 | 0xFFFF);
    DrawAll(enemy);
    EXPECT_EQ(CaptureBackBuffer(area).rgb, empty);

    CUnit& ally = AddUnit(2, kGoblin, kAlly, 11, 11);
    DrawAll(ally);
    const auto plain = CaptureBackBuffer(area).rgb;
    EXPECT_NE(plain, empty);
    Fill(area, 30, 60, 90);
    ally.effects.push_back(38u << 16 | 0xFFFF);
    DrawAll(ally);
    const auto translucent = CaptureBackBuffer(area).rgb;
    EXPECT_NE(translucent, empty);
    EXPECT_NE(translucent, plain);
    UnlockBackBuffer();
}

TEST_F(UnitDrawTest, BarsShowAtLeastOnePixelOfManaAndNoneForAMaximumOfZero) {
    LockBackBuffer();
    const RECT area{0, 0, 300, 300};
    Fill(area, 0, 0, 0);
    CUnit& u = AddUnit(1, kPeasant, kOwn, 11, 11);
    const CUnitDesc& e = *GetUnitDesc(kPeasant);
    const int x1 = u.centreScreenX + e.selectionX1 - e.centerX;
    const int y = u.centreScreenY + e.selectionY1 - e.centerY - u.groundHeight;
    u.hitPoints = 20;
    u.maxHitPoints = 0;
    u.maxMana = 10;
    u.mana = 0;
    u.DrawOverlay(0, 0, 0);
    const auto pixel = [&](int x, int yy) {
        const auto p = CaptureBackBuffer(RECT{x, yy, x + 1, yy + 1}).rgb;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // No health bar: nothing where its fill would be.
    EXPECT_EQ(pixel(x1 + 4, y - 1), (std::array<int, 3>{0, 0, 0}));
    // The mana bar four rows lower: one bright blue pixel, then the grey background.
    EXPECT_GT(pixel(x1 + 4, y + 3)[2], 200);
    EXPECT_EQ(pixel(x1 + 4, y + 3)[0], 0);
    EXPECT_EQ(pixel(x1 + 5, y + 3)[0], pixel(x1 + 5, y + 3)[2]);
    EXPECT_GT(pixel(x1 + 5, y + 3)[0], 100);
    UnlockBackBuffer();
}

// --- Pictures

class UnitPicture : public UnitLooksTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        UnitLooksTest::SetUp();
        OpenUnits(GetParam());
    }
    std::string Name(const char* base) const {
        return std::string(base) + (GetParam() ? "_555" : "_565");
    }
};

TEST_P(UnitPicture, UnitsActingMirroredShadowedAndSelected) {
    const RECT area{0, 0, 320, 128};
    LockBackBuffer();
    Fill(area, 70, 110, 60);
    // Top row: a peasant walking east (mirrored), an archer shooting north, a wolf of the
    // second palette striking west, a goblin falling, skeleton remains, an idle ghost, a
    // bat in the air.
    auto unit = [&](WORD id, int kind, int owner, int x, int y) -> CUnit& {
        CUnit& u = AddUnit(id, kind, owner, 8 + x, 8 + y);
        return u;
    };
    CUnit& walker = unit(1, kPeasant, kOwn, 0, 1);
    walker.shownAction = CommandWalk;
    walker.direction = 4;
    walker.frame = 3;
    CUnit& archer = unit(2, kArcher, kOwn, 1, 1);
    archer.shownAction = CommandShoot;
    archer.direction = 0;
    archer.frame = 4;
    CUnit& wolf = unit(3, kWolf, kEnemy, 2, 1);
    wolf.variant = 2;
    wolf.shownAction = CommandStrike;
    wolf.direction = 12;
    wolf.frame = 3;
    CUnit& goblin = unit(4, kGoblin, kEnemy, 3, 1);
    goblin.shownAction = CommandPlace;
    goblin.lifeState = 1;
    goblin.frame = 3;
    CUnit& bones = unit(5, kSkeleton, kEnemy, 4, 1);
    bones.lifeState = 2;
    CUnit& ghost = unit(6, kGhost, kEnemy, 5, 1);
    ghost.frame = 10;
    ghost.direction = 6;
    CUnit& bat = AddUnit(12, kBat, kEnemy, 8 + 6, 8 + 1, true);
    bat.shownAction = CommandWalk;
    bat.frame = 1;
    bat.direction = 10;
    // Bottom row: selected with bars and a group number, stone-grey, and hovered.
    CUnit& chosen = unit(7, kPeasant, kOwn, 0, 3);
    chosen.selected = 1;
    chosen.groupNumber = 3;
    chosen.hitPoints = 7;
    chosen.maxMana = 12;
    chosen.mana = 9;
    CUnit& hurt = unit(8, kArcher, kOwn, 1, 3);
    hurt.selected = 1;
    hurt.hitPoints = 4;
    hurt.groupNumber = 12;
    CUnit& stone = unit(9, kGoblin, kEnemy, 2, 3);
    stone.effects.push_back(48u << 16 | 0xFFFF);
    stone.shownAction = CommandStrike;
    CUnit& lit = unit(10, kWolf, kEnemy, 3, 3);
    view().SetHoverObject(lit.id);
    CUnit& ally = unit(11, kGoblin, kAlly, 4, 3);
    ally.effects.push_back(38u << 16 | 0xFFFF);
    ally.selected = 1;
    for (CUnit* u : {&walker, &archer, &wolf, &goblin, &bones, &ghost, &bat, &chosen, &hurt, &stone,
                     &lit, &ally}) {
        u->DrawShadow(0, 0, 0);
        u->DrawBody(0, 0, 4);
    }
    // The overlays come last, as in a frame, for the selected units.
    for (CUnit* u : {&chosen, &hurt, &ally})
        u->DrawOverlay(0, 0, 0);
    UnlockBackBuffer();
    EXPECT_TRUE(testing_support::MatchesGolden(TARVEL_GOLDEN_DIR, Name("units"), area));
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, UnitPicture, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rgb555" : "Rgb565"; });

} // namespace
} // namespace battle_test
