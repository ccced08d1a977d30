// Sound placed by the view, heard on the null audio device's channels: the pan and attenuation
// of a position, the water and fire loops that follow the view, and the nature sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "battle/battleview.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "platform/clock.h"
#include "platform/crtrand.h"
#include "shell/toolkitmsg.h"
#include "tests/battle/battlefixture.h"

namespace battle_test {
namespace {

constexpr int kWater = 50;
constexpr int kFire = 90;
constexpr int kOther = 70;
constexpr DWORD kBurning = 8;
// Map objects of the sample catalogue: an oak (a tree) and a rock (the other nature sound).
constexpr BYTE kOak = 1;
constexpr BYTE kRock = 5;

class AmbientSoundTest : public BattleViewTest {
protected:
    void SetUp() override {
        BattleViewTest::SetUp();
        MountArchive("graphics.res");
        LoadObjectCatalogue();
        platform::SetClockSource([this] { return now; });
        Open();
        view().SetTerrainMap(FlatMap(128, 128));
        view().originX = 40;
        view().originY = 40;
        w = view().viewWidth;
        h = view().viewHeight;
        ASSERT_GT(w, 4);
        ASSERT_GT(h, 4);
    }
    void TearDown() override {
        platform::SetClockSource(nullptr);
        FreeObjectCatalogue();
        BattleViewTest::TearDown();
    }

    CTerrainMap& Map() { return *view().TerrainMap(); }
    void SetWater(int x, int y) { Map().tiles[Map().Index(x, y)] = TileExplored | 9 << 6; }
    // The centre cell of the view.
    int CentreX() const { return 40 + w / 2; }
    int CentreY() const { return 40 + h / 2; }

    static CSoundChannel* Playing(int effect) { return GetSfx(effect)->IsPlaying(); }
    static LONG Volume(const CSoundChannel* c) {
        LONG v = 1;
        c->buffer->GetVolume(&v);
        return v;
    }
    static LONG Pan(const CSoundChannel* c) {
        LONG p = 1;
        c->buffer->GetPan(&p);
        return p;
    }
    static bool Looping(const CSoundChannel* c) {
        DWORD status = 0;
        c->buffer->GetStatus(&status);
        return (status & DSBSTATUS_LOOPING) != 0;
    }
    // The nature sound playing now (60, 61, 62 or 70), 0 when none.
    static int NatureSound() {
        for (int n : {60, 61, 62, kOther})
            if (Playing(n))
                return n;
        return 0;
    }

    DWORD now = 1000;
    int w = 0, h = 0;
};

TEST_F(AmbientSoundTest, PositionGivesPanAndAttenuation) {
    const int cx = 40 * 256 + w * 128, cy = 40 * 256 + h * 128;
    constexpr int kUnchecked = 1;
    struct Case {
        int x, y, volume, pan;
    } cases[] = {
        {cx, cy, 0, 0},
        {cx, cy + 8 * 256, -171, 0},
        {cx - 8 * 256, cy, -171, -8 * 4000 / w},
        {cx, cy - 40 * 256, -10000, 0},
        {cx + w * 256, cy, kUnchecked, 4000},
        {cx - w * 256 / 2, cy, kUnchecked, -2000},
        {cx + 3 * w * 256, cy, kUnchecked, 10000},
        {cx - 3 * w * 256, cy, kUnchecked, -10000},
    };
    for (const Case& c : cases) {
        int volume = 1, pan = 1;
        view().SoundPanAt(c.x, c.y, &volume, &pan);
        EXPECT_EQ(pan, c.pan) << c.x << "," << c.y;
        if (c.volume != kUnchecked) {
            EXPECT_EQ(volume, c.volume) << c.x << "," << c.y;
        }
        EXPECT_LE(volume, 0);
        EXPECT_GE(volume, -10000);
    }
    // Either output may be left out.
    int volume = 1;
    view().SoundPanAt(cx, cy, &volume, nullptr);
    EXPECT_EQ(volume, 0);
}

TEST_F(AmbientSoundTest, SoundAtAPositionPlaysOnceWithItsPlacement) {
    const int x = 40 * 256 + w * 128 + w * 256, y = 40 * 256 + h * 128;
    int volume = 0, pan = 0;
    view().SoundPanAt(x, y, &volume, &pan);
    const CSoundChannel* c = view().PlayEffectAt(kOther, x, y);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Volume(c), SoundSettings.SoundSfxPos + volume);
    EXPECT_EQ(Pan(c), 4000);
    EXPECT_FALSE(Looping(c));
    EXPECT_EQ(c->priority, (10000 + volume) / 100);
    EXPECT_EQ(view().PlaySoundAt(nullptr, x, y, 0), nullptr);
}

TEST_F(AmbientSoundTest, WeightsStepEveryEightCells) {
    const int expected[] = {10000, 9828, 9361, 8091, 4640, 0, 0};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(AmbientWeight(8 * i, 0), expected[i]) << 8 * i;
        EXPECT_EQ(AmbientWeight(0, -8 * i - 7), expected[i]) << 8 * i + 7;
    }
    // Diagonal distances are whole cells, rounded down: (6, 6) is 8.48 away.
    EXPECT_EQ(AmbientWeight(6, 6), 9828);
    EXPECT_EQ(AmbientWeight(5, 5), 10000);
}

TEST_F(AmbientSoundTest, WaterLoopStartsFollowsAndStopsWithTheView) {
    // A water cell at the view's centre and one 8 cells to its right.
    SetWater(CentreX(), CentreY());
    SetWater(CentreX() + 8, CentreY());
    view().UpdateAmbientSound();
    const CSoundChannel* c = Playing(kWater);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(Looping(c));
    EXPECT_EQ(c->priority, 220);
    EXPECT_EQ(Volume(c), SoundSettings.SoundSfxPos);
    // Pans 0 and 8 x 2000 / w at weights 10000 and 9828, averaged over the two cells.
    const int pan8 = std::min(8 * 2000 / w, 2000);
    EXPECT_EQ(Pan(c), (0 + pan8 * 9828 / 10000) / 2);
    EXPECT_EQ(Playing(kFire), nullptr);

    // Scrolling left by 8 cells moves the loop at once: the nearest water is 8 cells away.
    view().originX -= 8;
    view().UpdateAmbientSound();
    c = Playing(kWater);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Volume(c), SoundSettings.SoundSfxPos + 9828 - 10000);
    EXPECT_GT(Pan(c), 0);

    // Far from any water the loop stops at the next update.
    view().originX = 100;
    view().originY = 90;
    view().UpdateAmbientSound();
    EXPECT_EQ(Playing(kWater), nullptr);
    EXPECT_EQ(view().ambientOriginX, 100);
    EXPECT_EQ(view().ambientOriginY, 90);
}

TEST_F(AmbientSoundTest, FireLoopFollowsTheBurningCells) {
    view().UpdateAmbientSound();
    EXPECT_EQ(Playing(kFire), nullptr);
    // Burning marks come with a changed ambient origin, so the next update counts as moved.
    const int x = CentreX() - 16, y = CentreY();
    view().ApplyAreaCells(x, y, 1, 1, 3, std::array<BYTE, 1>{1}.data(), 1);
    ASSERT_NE(view().cellMarks.Find(WORD(x | y << 8)), nullptr);
    EXPECT_TRUE(*view().cellMarks.Find(WORD(x | y << 8)) & kBurning);
    view().UpdateAmbientSound();
    const CSoundChannel* c = Playing(kFire);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(Looping(c));
    EXPECT_EQ(Volume(c), SoundSettings.SoundSfxPos + 9361 - 10000);
    EXPECT_EQ(Pan(c), std::max(-16 * 2000 / w, -2000) * 9361 / 10000);
    EXPECT_EQ(Playing(kWater), nullptr);

    view().ApplyAreaCells(x, y, 1, 1, 3, std::array<BYTE, 1>{1}.data(), 0);
    view().UpdateAmbientSound();
    EXPECT_EQ(Playing(kFire), nullptr);
}

TEST_F(AmbientSoundTest, WithoutScrollingTheLoopsWaitForTheNatureSound) {
    view().UpdateAmbientSound();
    // Not moved and not due: water that appears now is not heard yet.
    view().nextAmbientTime = now + 5000;
    SetWater(CentreX(), CentreY());
    view().UpdateAmbientSound();
    EXPECT_EQ(Playing(kWater), nullptr);
    // Once the nature sound is due the loops are worked out again.
    now += 5001;
    view().UpdateAmbientSound();
    EXPECT_NE(Playing(kWater), nullptr);
    // 1156 starts over at once, whatever the time.
    view().nextAmbientTime = now + 5000;
    SetWater(CentreX(), CentreY() + 8);
    Map().tiles[Map().Index(CentreX(), CentreY())] = TileExplored | 1 << 6;
    EXPECT_EQ(view().HandleMessage(MsgResetAmbientSound, 0, 0), 0);
    const CSoundChannel* c = Playing(kWater);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Volume(c), SoundSettings.SoundSfxPos + 9828 - 10000);
    EXPECT_EQ(view().ambientOriginX, 40);
}

TEST_F(AmbientSoundTest, StopLoopSoundsStopsBothAndForgetsTheOrigin) {
    SetWater(CentreX(), CentreY());
    view().cellMarks.Set(WORD(CentreX() | CentreY() << 8), kBurning);
    view().UpdateAmbientSound();
    ASSERT_NE(Playing(kWater), nullptr);
    ASSERT_NE(Playing(kFire), nullptr);
    view().StopLoopSounds();
    EXPECT_EQ(Playing(kWater), nullptr);
    EXPECT_EQ(Playing(kFire), nullptr);
    EXPECT_EQ(view().ambientOriginX, -1);
    EXPECT_EQ(view().ambientOriginY, -1);
    // The next update counts as moved and starts them again.
    view().UpdateAmbientSound();
    EXPECT_NE(Playing(kWater), nullptr);
    EXPECT_NE(Playing(kFire), nullptr);
}

TEST_F(AmbientSoundTest, NatureSoundsComeFromTheObjectsAround) {
    struct Case {
        BYTE object;
        unsigned seed;
    } cases[] = {{kOak, 1}, {kOak, 77}, {kOak, 4242}, {kRock, 1}, {kRock, 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.object) << " seed " << c.seed);
        StopAllSoundChannels();
        std::fill(Map().objects.begin(), Map().objects.end(), 0);
        // Three objects at the view's right edge.
        for (int i = 0; i < 3; ++i)
            Map().objects[Map().Index(40 + w - 1, CentreY() + i)] = c.object;
        view().nextAmbientTime = 0;
        crt_srand(c.seed);
        CRunTimeRandom expected;
        expected.Seed(c.seed);
        view().UpdateAmbientSound();

        // One draw picks a tree sound when it falls below the share of trees, a second draw
        // which tree sound.
        const int trees = c.object == kOak ? 3 : 0;
        int effect = kOther;
        if (expected.Next() / (32767 / 3) < trees)
            effect = 60 + expected.Next() / 16383;
        EXPECT_EQ(NatureSound(), effect);
        const CSoundChannel* ch = Playing(effect);
        ASSERT_NE(ch, nullptr);
        EXPECT_FALSE(Looping(ch));
        EXPECT_EQ(Volume(ch), SoundSettings.SoundSfxPos + 3 * 1000 / 30 - 2000);
        EXPECT_GT(Pan(ch), 0);
        EXPECT_EQ(view().nextAmbientTime, now + 10000 + DWORD(expected.Next() / 2));
        // Until that time nothing more plays.
        StopAllSoundChannels();
        now += 9999;
        view().UpdateAmbientSound();
        EXPECT_EQ(NatureSound(), 0);
        now -= 9999;
    }
}

TEST_F(AmbientSoundTest, ManyObjectsSoundAtMostOneThousandDownAndNoneKeepTheTime) {
    // Objects past the map's border and past the window are not heard; without any the next
    // time stays.
    Map().objects[Map().Index(3, 3)] = kRock;
    view().nextAmbientTime = 0;
    view().UpdateAmbientSound();
    EXPECT_EQ(NatureSound(), 0);
    EXPECT_EQ(view().nextAmbientTime, 0u);
    for (int i = 0; i < 40; ++i)
        Map().objects[Map().Index(40 + i % 8, 40 + i / 8)] = kRock;
    view().UpdateAmbientSound();
    const CSoundChannel* ch = Playing(kOther);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(Volume(ch), SoundSettings.SoundSfxPos - 1000);
    EXPECT_GT(view().nextAmbientTime, now + 9999);
}

} // namespace
} // namespace battle_test
