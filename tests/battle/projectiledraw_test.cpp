// Projectiles as the player sees them in a frame of the sample scene: a fireball with its
// smoke trail, a lightning bolt and the lens bubble, in both pixel formats.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "battle/projectile.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/lens.h"
#include "platform/crtrand.h"
#include "tests/battle/framefixture.h"
#include "tests/support/goldenpicture.h"

namespace battle_test {
namespace {

constexpr int Centre(int cell) {
    return cell * 256 + 128;
}

class ProjectilePicture : public FrameTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The lens table the game makes at start-up.
        LensTable = std::make_unique<CLensTable>(20, 16);
    }
    void TearDown() override {
        FreeLensTable();
        crt_srand(1);
        FrameTest::TearDown();
    }
    CProjectile& Launch(int kind, int cellX, int cellY, int ticks) {
        auto p = std::make_unique<CProjectile>();
        p->view = &view();
        p->Launch(kind, Centre(cellX), Centre(cellY), 1, ticks);
        CProjectile& ref = *p;
        view().AddProjectile(std::move(p));
        return ref;
    }
    // Ticks the projectile as the view would, its screen place first.
    static void Step(CProjectile& p, int n) {
        for (int i = 0; i < n; ++i) {
            p.ComputeScreenPos();
            p.Tick();
        }
    }
};

TEST_P(ProjectilePicture, AFireballWithItsTrailLightningAndTheLens) {
    const bool is555 = GetParam();
    OpenFrame("", is555, SampleScene(64, 64), 8, 8);
    auto own = std::make_unique<CPlayer>(1, 0);
    own->relations[1] = PlayerRelationSelf;
    view().SetPlayer(1, std::move(own));
    view().SetOwnPlayer(1);
    crt_srand(7);

    // A fireball flying east, eight steps into its flight.
    CProjectile& fireball = Launch(ProjectileFireball, 13, 14, 24);
    fireball.targetX = Centre(21);
    fireball.targetY = Centre(15);
    Step(fireball, 8);

    // A bolt from a cell to a unit two cells down and three right.
    StubObject& target = Add(40);
    target.posX = target.drawX = Centre(19) + 128;
    target.posY = target.drawY = Centre(17) + 128;
    target.ComputeScreenPos();
    CProjectile& bolt = Launch(ProjectileLightning, 16, 15, 13);
    bolt.targetId = 40;
    Step(bolt, 2);

    // The lens over the burnt ground.
    Launch(ProjectileLens, 14, 19, 20);

    view().Draw();
    const RECT area{3 * 32, 4 * 32, 12 * 32, 13 * 32};
    EXPECT_TRUE(testing_support::MatchesGolden(
        TARVEL_GOLDEN_DIR, std::string("projectiles") + (is555 ? "_555" : "_565"), area));
}

INSTANTIATE_TEST_SUITE_P(Formats, ProjectilePicture, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rgb555" : "Rgb565"; });

} // namespace
} // namespace battle_test
