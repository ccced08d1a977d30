// Projectiles kept and ticked by the real battle view, with the sample projectile and object
// catalogues: following and losing a target, handing effects over, the smoke trail, the
// explosion's marks on the ground, the lightning and the light they throw.
#include "battle/projectile.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "battle/battleview.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "tests/battle/battlefixture.h"

namespace battle_test {
namespace {

constexpr int Centre(int cell) {
    return cell * 256 + 128;
}

class ProjectileTest : public BattleViewTest {
protected:
    void SetUp() override {
        BattleViewTest::SetUp();
        MountArchive("graphics.res");
        MountArchive("main.res");
        LoadProjectileCatalogue();
        LoadObjectCatalogue();
        m_saved = {Lighting, Animation};
        Open();
        view().SetTerrainMap(FlatMap(64, 64));
    }
    void TearDown() override {
        window.reset();
        Lighting = m_saved[0];
        Animation = m_saved[1];
        FreeObjectCatalogue();
        FreeProjectileCatalogue();
        BattleViewTest::TearDown();
    }

    // A projectile of the kind at the cell, kept by the view.
    CProjectile& Launch(int kind, int cellX, int cellY, int ticks, WORD target = 0) {
        auto p = std::make_unique<CProjectile>();
        p->view = &view();
        p->Launch(kind, Centre(cellX), Centre(cellY), 1, ticks);
        p->targetId = target;
        CProjectile& ref = *p;
        view().AddProjectile(std::move(p));
        return ref;
    }
    // A stand-in target whose footprint centre is the cell's centre.
    StubObject& Target(WORD id, int cellX, int cellY) {
        StubObject& t = Add(id);
        t.posX = t.drawX = t.centreX = Centre(cellX);
        t.posY = t.drawY = t.centreY = Centre(cellY);
        return t;
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i)
            view().UpdateObjects();
    }
    size_t Flying() { return view().Projectiles().Size(); }

    std::array<int, 2> m_saved{};
};

TEST_F(ProjectileTest, AHomingArrowWhoseTargetDiesFliesOnToItsLastCentreAndEndsOnTime) {
    StubObject& target = Target(5, 20, 10);
    CProjectile& arrow = Launch(1, 10, 10, 10, 5);
    Ticks(4);
    EXPECT_EQ(arrow.direction, 4); // east, towards the target
    EXPECT_GT(arrow.posX, Centre(10));
    // The target moves on, then dies: the arrow keeps its last centre.
    target.centreX = Centre(24);
    target.centreY = Centre(14);
    Ticks(1);
    view().RemoveObject(5);
    Ticks(4);
    ASSERT_EQ(Flying(), 1u);
    Ticks(1);
    ASSERT_EQ(Flying(), 1u);
    EXPECT_EQ(arrow.ticksLeft, 0);
    EXPECT_EQ(arrow.posX, Centre(24));
    EXPECT_EQ(arrow.posY, Centre(14));
    EXPECT_EQ(arrow.drawX, Centre(24));
    Ticks(1);
    EXPECT_EQ(Flying(), 0u);
}

TEST_F(ProjectileTest, AnEffectProjectileLeavesOneEntryOnItsTargetAndNothingWhenTheTargetIsGone) {
    StubObject& target = Target(5, 20, 12);
    target.effects = {18u << 16 | 3, 40u << 16 | EffectLasting};
    CProjectile& spell = Launch(18, 10, 10, 40, 5);
    Ticks(39);
    EXPECT_EQ(spell.posX, Centre(20));
    EXPECT_EQ(spell.posY, Centre(12));
    EXPECT_EQ(spell.frame, 39);
    EXPECT_EQ(target.effects,
              (std::vector<DWORD>{18u << 16 | EffectLasting, 40u << 16 | EffectLasting}));
    Ticks(2);
    EXPECT_EQ(Flying(), 0u);
    EXPECT_EQ(target.effects.size(), 2u);

    // Sparks hand over a count of 32, replacing the entry there was.
    target.effects = {20u << 16 | 7};
    Launch(20, 10, 10, 3, 5);
    Ticks(2);
    EXPECT_EQ(target.effects, (std::vector<DWORD>{20u << 16 | CProjectile::HandedSparkCount}));

    // The target of this one is not there: it stays and hands nothing over.
    CProjectile& lost = Launch(18, 10, 10, 5, 77);
    Ticks(3);
    EXPECT_EQ(lost.posX, Centre(10));
    EXPECT_EQ(lost.posY, Centre(10));
    EXPECT_EQ(lost.frame, 0);
    EXPECT_EQ(target.effects.size(), 1u);
}

TEST_F(ProjectileTest, ChainLightningDrawsBoltsOnlyToTargetsThatLive) {
    StubObject& a = Target(5, 0, 0);
    StubObject& b = Target(6, 0, 0);
    a.centreScreenX = 200;
    a.centreScreenY = 100;
    b.centreScreenX = 40;
    b.centreScreenY = 300;
    CProjectile& chain = Launch(36, 10, 10, 13);
    chain.screenX = 100;
    chain.screenY = 100;
    chain.targetList = {5, 77, 6};
    Ticks(1);
    ASSERT_FALSE(chain.effectPoints.empty());
    std::set<int> colours;
    for (const CEffectPoint& p : chain.effectPoints)
        colours.insert(p.sprite);
    // The i-th target's bolt takes colour i: 0 and 2; the missing target none.
    EXPECT_EQ(colours, (std::set<int>{0, 2}));

    view().RemoveObject(5);
    view().RemoveObject(6);
    Ticks(1);
    EXPECT_TRUE(chain.effectPoints.empty());

    // A single bolt to a target that is gone is no bolt.
    CProjectile& bolt = Launch(34, 10, 10, 13, 5);
    Ticks(1);
    EXPECT_TRUE(bolt.effectPoints.empty());
}

TEST_F(ProjectileTest, LightningFramesFlareFlickerAndDieDownByStep) {
    CProjectile& bolt = Launch(34, 10, 10, 20);
    std::vector<int> frames;
    for (int i = 0; i < 14; ++i) {
        Ticks(1);
        frames.push_back(bolt.frame);
    }
    EXPECT_EQ(frames, (std::vector<int>{4, 3, 2, 1, 0, 1, 2, 1, 0, 1, 2, 3, 4, 4}));
}

TEST_F(ProjectileTest, TheFallingStarSoundsWhenItLandsAtStepEight) {
    CProjectile& star = Launch(ProjectileFallingStar, 12, 12, 20);
    Ticks(7);
    EXPECT_FALSE(EffectPlayed(551));
    Ticks(1);
    EXPECT_EQ(star.frame, 8);
    EXPECT_TRUE(EffectPlayed(551));
    Ticks(1);
    EXPECT_FALSE(EffectPlayed(551));
}

TEST_F(ProjectileTest, ATrailHoldsTheSixPositionsBeforeTheLastSteps) {
    CProjectile& fireball = Launch(10, 10, 10, 30);
    fireball.targetX = Centre(40);
    fireball.targetY = Centre(25);
    std::vector<DWORD> before;
    for (int i = 0; i < 10; ++i) {
        before.push_back(static_cast<DWORD>(fireball.posX) | static_cast<DWORD>(fireball.posY)
                                                                 << 16);
        Ticks(1);
        ASSERT_LE(fireball.trail.size(), CProjectile::TrailLength);
    }
    EXPECT_EQ(fireball.trail, std::vector<DWORD>(before.end() - 6, before.end()));
    // Arrows leave none.
    CProjectile& arrow = Launch(1, 10, 10, 30);
    arrow.targetX = Centre(40);
    Ticks(3);
    EXPECT_TRUE(arrow.trail.empty());
}

// The explosion at step 3 sets the burnable and the wet cells around it on fire, and at step 7
// scorches the ground that is not water and every cell with an object; cells off the map are
// passed over.
TEST_F(ProjectileTest, TheExplosionMarksWaterObjectsAndTheMapEdge) {
    ASSERT_NE(GetObjectDesc(1), nullptr);
    ASSERT_NE(GetObjectDesc(1)->fireObject, -1); // an oak burns (map byte 2)
    ASSERT_NE(GetObjectDesc(5), nullptr);
    ASSERT_LT(GetObjectDesc(5)->fireObject, 0); // a rock does not (map byte 6)
    auto map = FlatMap(16, 16);
    auto set = [&](int x, int y, int terrainClass, BYTE object, WORD flags = 0) {
        map->tiles[map->Index(x, y)] = static_cast<WORD>(TileExplored | terrainClass << 6 | flags);
        map->objects[map->Index(x, y)] = object;
    };
    set(5, 5, 8, 0);            // water
    set(6, 5, 9, 2);            // an oak standing in water
    set(7, 5, 1, 2);            // an oak
    set(5, 6, 1, 6);            // a rock
    set(7, 6, 10, 0);           // water
    set(7, 7, 1, 2, TileBurnt); // an oak already burnt
    set(0, 4, 1, 2);            // an oak at the map's edge
    view().SetTerrainMap(std::move(map));
    const CTerrainMap& m = *view().TerrainMap();
    const std::vector<WORD> tilesBefore = m.tiles;

    Launch(13, 6, 6, 12);
    Launch(13, 0, 5, 12);
    Launch(13, 15, 15, 12);
    Ticks(4);
    std::set<std::pair<int, int>> burning;
    view().flashCells.ForEach([&](WORD key, const int&) {
        burning.insert({key & 0xFF, key >> 8});
    });
    EXPECT_EQ(burning, (std::set<std::pair<int, int>>{{5, 5}, {6, 5}, {7, 5}, {7, 6}, {0, 4}}));
    EXPECT_EQ(m.tiles, tilesBefore);

    Ticks(4);
    std::set<std::pair<int, int>> scorched;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if ((m.Tile(x, y) & TileBurnt) && !(tilesBefore[m.Index(x, y)] & TileBurnt))
                scorched.insert({x, y});
    std::set<std::pair<int, int>> expected = {{6, 5}, {7, 5}, {5, 6}, {6, 6}, {5, 7}, {6, 7}};
    for (int y = 4; y <= 6; ++y)
        for (int x = 0; x <= 1; ++x)
            expected.insert({x, y});
    for (int y = 14; y <= 15; ++y)
        for (int x = 14; x <= 15; ++x)
            expected.insert({x, y});
    EXPECT_EQ(scorched, expected);

    // Its end redraws the whole view.
    view().FullRedraw = 0;
    Ticks(5);
    EXPECT_EQ(Flying(), 0u);
    EXPECT_EQ(view().FullRedraw, 1);
}

TEST_F(ProjectileTest, MissilesAndLightningLightTheMap) {
    Lighting = 1;
    Animation = 1;
    view().AllocViewTables();
    view().originX = view().originY = 8;
    auto light = [&](int vx, int vy) {
        return int(view().lightTable[size_t(view().VertexIndex(vx, vy))]);
    };
    auto reset = [&] {
        std::fill(view().lightTable.begin(), view().lightTable.end(), BYTE(255));
        view().lightWrites = 0;
    };

    // A fireball lights the four corners of its cell.
    reset();
    CProjectile& fireball = Launch(10, 12, 11, 5);
    fireball.ComputeScreenPos();
    fireball.AddLight();
    EXPECT_EQ(light(4, 3), 16);
    EXPECT_EQ(light(5, 4), 16);
    EXPECT_EQ(light(6, 4), 255);

    // The explosion's light by its frame: at frame 9 a wide, dim spot.
    reset();
    CProjectile& explosion = Launch(13, 12, 11, 5);
    explosion.ComputeScreenPos();
    explosion.frame = 9;
    explosion.AddLight();
    EXPECT_EQ(light(4, 3), 46);
    EXPECT_EQ(light(7, 3), 46);
    explosion.frame = 2;
    explosion.AddLight();
    EXPECT_EQ(light(4, 3), 0);

    // Each lightning point in the view lights its cell's corners at 10 a frame.
    reset();
    CProjectile& bolt = Launch(34, 12, 11, 5);
    bolt.frame = 3;
    bolt.effectPoints = {{40, 70, 0, 34, 0}, {-5, 10, 0, 34, 0}};
    bolt.AddLight();
    EXPECT_EQ(light(1, 2), 30);
    EXPECT_EQ(light(2, 3), 30);
    EXPECT_EQ(light(0, 0), 255);
    EXPECT_EQ(view().lightWrites, 1);
}

} // namespace
} // namespace battle_test
