// Unit sounds and launches on a fake clock with a recording sound output: rate limits, voice
// choices from a seeded generator, placement by distance, missiles and spells at launch, and
// effects counting down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/clientunit.h"
#include "battle/projectile.h"
#include "battle/unitlooks.h"
#include "foundation/core/gameglobals.h"
#include "foundation/sound/sfx.h"
#include "platform/clock.h"
#include "platform/crtrand.h"
#include "tests/battle/unitlooksfixture.h"

namespace battle_test {
namespace {

// Checks what a unit hands to the sound output and the projectile launcher, by swapping both hooks
// for lambdas that append to lists in the fixture. A test places units, sets their state, calls
// one of their play or launch methods and compares the lists, clearing them between steps. Time
// moves only when a test adds to the clock variable, so a limit can be probed one tick before it
// ends and exactly when it ends. The last tests go past the hooks: one puts the view's own
// launcher back and looks at the projectiles it makes, the others run the effect countdown
// directly.
constexpr int kPeasant = 1;
constexpr int kArcher = 14;
constexpr int kMageKind = 23;
constexpr int kWolf = 64;

// One call of the sound output, with the sound kept as a pointer: tests compare identity with the
// entries of GetSfx or a voice set, not the sample data.
struct Played {
    const CSound* sound;
    int volume, pan, priority;
};

// The installed lambdas capture this fixture, so they must be taken out again in TearDown before
// the object dies.
class UnitSoundTest : public UnitLooksTest {
protected:
    void SetUp() override {
        UnitLooksTest::SetUp();
        OpenUnits();
        // The view starts at cell 8 on both axes; Centred repeats this 8 in its own sums, so the
        // two must change together.
        view().originX = view().originY = 8;
        platform::SetClockSource([this] { return now; });
        // The setter returns the output it replaces, which is kept so that TearDown can put it
        // back.
        m_output = SetUnitSoundOutput([this](CSound& s, int volume, int pan, int priority) {
            played.push_back({&s, volume, pan, priority});
        });
        m_launcher =
            SetProjectileLauncher([this](const ProjectileLaunch& l) { launched.push_back(l); });
        m_settings = {SoundSettings.SoundSfxPos, SoundSettings.SoundSpeechPos};
        // The two volumes differ on purpose: a recorded -300 or -500 tells which of the settings a
        // sound was played with.
        SoundSettings.SoundSfxPos = -300;
        SoundSettings.SoundSpeechPos = -500;
    }
    void TearDown() override {
        SoundSettings.SoundSfxPos = m_settings[0];
        SoundSettings.SoundSpeechPos = m_settings[1];
        SetProjectileLauncher(std::move(m_launcher));
        SetUnitSoundOutput(std::move(m_output));
        platform::SetClockSource(nullptr);
        // Seed 1 is the C runtime's state at program start, so the seeds set by a test do not leak
        // into later ones.
        crt_srand(1);
        UnitLooksTest::TearDown();
    }
    // A unit at the view's centre cell.
    CUnit& Centred(WORD id, int kind, DWORD flags = 0) {
        CUnit& u = AddUnit(id, kind, kOwn, 8 + view().viewWidth / 2, 8 + view().viewHeight / 2);
        // The exact middle of the view replaces the cell centre AddUnit chose. With an even width
        // the two differ by half a cell (128), which would already give a distance and a pan.
        u.posX = 8 * 256 + view().viewWidth * 128;
        u.posY = 8 * 256 + view().viewHeight * 128;
        u.unitFlags = flags;
        return u;
    }
    std::vector<const CSound*> Sounds() const {
        std::vector<const CSound*> s;
        for (const Played& p : played)
            s.push_back(p.sound);
        return s;
    }

    // Starts far above the limits under test, so that a unit's first sound is not held back.
    DWORD now = 100000;
    std::vector<Played> played;
    std::vector<ProjectileLaunch> launched;

private:
    UnitSoundOutput m_output;
    ProjectileLauncher m_launcher;
    std::array<int, 2> m_settings{};
};

TEST_F(UnitSoundTest, TwoHitsWithinASecondAndAHalfPlayOneAndADeathAlwaysPlays) {
    CUnit& wolf = Centred(1, kWolf);
    wolf.PlayHitSound(1);
    // At 1499 after the first hit the heavier hit 2 is still dropped, while 3, the death, passes.
    // One tick later the limit has run out.
    now += 1499;
    wolf.PlayHitSound(2);
    wolf.PlayHitSound(3);
    now += 1;
    wolf.PlayHitSound(3);
    // Plays although a death sounded in the same tick, so deaths do not start the interval; it is
    // counted from the hit at the beginning.
    wolf.PlayHitSound(2);
    // The wolf's sounds: attack 20, plain hit 21, hit 21, heavy hit 22, death 23.
    EXPECT_EQ(Sounds(),
              (std::vector<const CSound*>{GetSfx(21), GetSfx(23), GetSfx(23), GetSfx(22)}));
    // A plain hit has no limit; it is an effect.
    played.clear();
    wolf.PlayHitSound(0);
    wolf.PlayHitSound(0);
    EXPECT_EQ(Sounds(), (std::vector<const CSound*>{GetSfx(21), GetSfx(21)}));
    // At the centre: full volume and no pan, on the effects volume; the voices volume for the
    // hurt sounds.
    EXPECT_EQ(played[0].volume, -300);
    EXPECT_EQ(played[0].pan, 0);
    EXPECT_EQ(played[0].priority, 100);
    // Humans cry with their voice set.
    played.clear();
    // Moves well past the hit limit, so that the woman's first cry cannot be held back by the
    // sounds before it.
    now += 5000;
    CUnit& woman = Centred(2, kPeasant, UnitFlagHuman | UnitFlagFemale);
    woman.PlayHitSound(1);
    woman.PlayHitSound(3);
    EXPECT_EQ(Sounds(), (std::vector<const CSound*>{PeasantVoices[1].Get(CVoiceSet::Easy),
                                                    PeasantVoices[1].Get(CVoiceSet::Die)}));
    EXPECT_EQ(played[0].volume, -500);
}

TEST_F(UnitSoundTest, SoundsArePlacedByTheirDistanceFromTheViewsCentre) {
    CUnit& u = Centred(1, kWolf);
    u.PlayAttackSound();
    // Eight cells to the right of the centre, 2048 position units. The loss of 171 gives volume
    // -471 and priority 9829 / 100 = 98, and the pan grows with the distance as a share of the
    // view's width.
    u.posX += 8 * 256;
    u.PlayAttackSound();
    // Now 40 cells away: the loss is the full 10000 and the priority 0, yet the call still reaches
    // the output.
    u.posX += 32 * 256;
    u.PlayAttackSound();
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[1].volume, -300 - 171);
    EXPECT_EQ(played[1].pan, 8 * 256 * 4000 / (view().viewWidth * 256));
    EXPECT_EQ(played[1].priority, (10000 - 171) / 100);
    EXPECT_EQ(played[2].volume, -300 - 10000);
    EXPECT_EQ(played[2].priority, 0);
    // Casting plays the spell's sound.
    played.clear();
    u.spellId = 3;
    u.PlayCastSound();
    EXPECT_EQ(Sounds(), (std::vector<const CSound*>{GetSfx(503)}));
}

TEST_F(UnitSoundTest, VoicesKeepTheirLimits) {
    CUnit& hero = Centred(1, kPeasant, UnitFlagComposedHuman);
    const CVoiceSet& voices = HeroVoices[0];
    hero.PlayDefendVoice();
    // The limit is shared between the voices: retreat and idle have not been heard yet, but are
    // dropped 2999 after the defend voice. The dropped calls do not restart the wait, since
    // retreat plays one tick later.
    now += 2999;
    hero.PlayRetreatVoice();
    hero.PlayIdleVoice();
    now += 1;
    hero.PlayRetreatVoice();
    now += 3000;
    hero.PlayIdleVoice();
    // Selection has a shorter limit, 2000 instead of 3000, counted here from the idle voice.
    now += 1999;
    hero.PlaySelectVoice();
    now += 1;
    hero.PlaySelectVoice();
    ASSERT_EQ(played.size(), 4u);
    EXPECT_EQ(played[0].sound, voices.Get(CVoiceSet::Defend));
    EXPECT_EQ(played[1].sound, voices.Get(CVoiceSet::Retreat));
    EXPECT_EQ(played[2].sound, voices.Get(CVoiceSet::Idle));
    EXPECT_TRUE(played[3].sound == voices.Get(CVoiceSet::Select1) ||
                played[3].sound == voices.Get(CVoiceSet::Select2));
    // The order senders' answers.
    played.clear();
    now += 10000;
    hero.PlayAcknowledgement(CBattleView::AnswerRetreat);
    EXPECT_EQ(Sounds(), (std::vector<const CSound*>{voices.Get(CVoiceSet::Retreat)}));
}

TEST_F(UnitSoundTest, CommandAndSelectChoicesFollowTheGenerator) {
    // The voice set by kind: mage, hero, mercenary (a weapon), peasant; female sets.
    CUnit& mage = Centred(1, kMageKind, UnitFlagHuman | UnitFlagMage | UnitFlagFemale);
    CUnit& merc = Centred(2, kPeasant, UnitFlagHuman);
    // Any item in slot 0 is enough to change the voice set; kind and flags are the same as the
    // peasant's below.
    merc.wornItems[0] = std::make_unique<CClientItem>();
    CUnit& peasant = Centred(3, kPeasant, UnitFlagHuman);
    const std::pair<CUnit*, const CVoiceSet*> speakers[] = {
        {&mage, &MageVoices[1]}, {&merc, &MercenaryVoices[0]}, {&peasant, &PeasantVoices[0]}};
    for (const auto& [unit, voices] : speakers) {
        for (UINT seed = 1; seed < 60; ++seed) {
            crt_srand(seed);
            // Predicts the unit's draw on a temporary generator made from the shared one. There is
            // no new seed before PlayCommandVoice, so the check relies on this look ahead leaving
            // the shared state unmoved. A draw of 25000 gives 25000 / 8192 = 3.
            const int r = CRunTimeRandom(RunTimeRandom()).Next() / 8192;
            played.clear();
            now += 10000;
            unit->PlayCommandVoice();
            ASSERT_EQ(played.size(), 1u);
            // Values 0 to 2 pick the three command voices and 3 the defend voice. For a peasant 3
            // wraps to 0 through r % 3, so the first command voice comes up for two of the four
            // values.
            const bool defend = r == 3 && unit != &peasant;
            EXPECT_EQ(played[0].sound,
                      voices->Get(defend ? CVoiceSet::Defend : CVoiceSet::Command1 + r % 3))
                << seed;
            crt_srand(seed);
            const int s = CRunTimeRandom(RunTimeRandom()).Next() / 16384;
            played.clear();
            // Without this step the selection would fall under the limit of the command voice just
            // played, and played[0] would not exist.
            now += 10000;
            unit->PlaySelectVoice();
            EXPECT_EQ(played[0].sound, voices->Get(s ? CVoiceSet::Select2 : CVoiceSet::Select1));
        }
    }
    // A peasant never says "defend", whatever is drawn.
    for (UINT seed = 1; seed < 200; ++seed) {
        crt_srand(seed);
        played.clear();
        now += 10000;
        peasant.PlayCommandVoice();
        EXPECT_NE(played[0].sound, PeasantVoices[0].Get(CVoiceSet::Defend));
    }
}

TEST_F(UnitSoundTest, AMissileFliesItsDistanceAtTwoHundredATick) {
    CUnit& archer = AddUnit(1, kArcher, kOwn, 20, 20);
    // Ten cells along one row are 2560 position units; at 200 a tick the division gives 12, the
    // remainder dropped.
    CUnit& target = AddUnit(2, kWolf, kEnemy, 30, 20);
    archer.targetId = target.id;
    archer.direction = 4;
    archer.LaunchMissile();
    ASSERT_EQ(launched.size(), 1u);
    const ProjectileLaunch& p = launched[0];
    const CUnitDesc& e = *GetUnitDesc(kArcher);
    EXPECT_EQ(p.kind, e.projectile);
    EXPECT_EQ(p.ticks, 12);
    // The release point of stored direction 6 (east): offsets 12 and 24 of the list.
    EXPECT_EQ(p.x, archer.posX + (int(e.shootOffsets[12]) - e.centerX) * 8);
    // The list holds x and y in turn, so direction 6 is found at 12 and 13. The offset is taken
    // from the sprite's centre and multiplied by 8 to become position units.
    EXPECT_EQ(p.y, archer.posY + (int(e.shootOffsets[13]) - e.centerY) * 8);
    EXPECT_EQ(p.targetId, target.id);
    EXPECT_EQ(p.owner, kOwn);
    // Without the target nothing is launched.
    archer.targetId = 99;
    // No unit has the id 99, so the count stays at the one launch from before.
    archer.LaunchMissile();
    EXPECT_EQ(launched.size(), 1u);
}

TEST_F(UnitSoundTest, SpellsLaunchByKindAndSpellSixtyAddsACopyAtTheTarget) {
    CUnit& mage = AddUnit(1, kMageKind, kOwn, 20, 20);
    CUnit& target = AddUnit(2, kWolf, kEnemy, 30, 20);
    mage.targetX = target.posX;
    mage.targetY = target.posY;
    struct Case {
        int spell, ticks;
    };
    // The distance is again 2560 units: spell 10 needs the 12 ticks of the archer's missile, spell
    // 12 half of them. Others have a length of their own, and 5 launches with 0 ticks.
    for (const Case& c : {Case{10, 12}, {12, 6}, {20, 1}, {30, 1}, {34, 13}, {36, 13}, {5, 0}}) {
        launched.clear();
        mage.spellId = c.spell;
        mage.targetId = target.id;
        mage.LaunchSpell();
        ASSERT_EQ(launched.size(), 1u) << c.spell;
        EXPECT_EQ(launched[0].kind, c.spell);
        EXPECT_EQ(launched[0].ticks, c.ticks) << c.spell;
        EXPECT_EQ(launched[0].targetX, target.centreX);
    }
    // At a place: the unit's target.
    launched.clear();
    // Id 0 means a place, not a unit: the launch then uses targetX and targetY, still set from
    // above to the wolf's position, and carries the height and the list along.
    mage.targetId = 0;
    mage.targetList = {0x1010, 0x1212};
    mage.targetHeight = 5;
    mage.spellId = 10;
    mage.LaunchSpell();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].targetY, target.posY);
    EXPECT_EQ(launched[0].targetHeight, 5);
    EXPECT_EQ(launched[0].targetList, mage.targetList);
    // Spell 60: at the centre, 21 ticks, and a copy at the target.
    launched.clear();
    mage.targetId = target.id;
    mage.spellId = 60;
    mage.LaunchSpell();
    ASSERT_EQ(launched.size(), 2u);
    const CUnitDesc& e = *GetUnitDesc(kMageKind);
    // Half the width of the selection box less the sprite's centre. The caster's description
    // serves for both launches, so the copy at the wolf is shifted by the mage's value too.
    const int dx = (e.selectionX2 - e.selectionX1) / 2 - e.centerX;
    EXPECT_EQ(launched[0].x, mage.centreX + dx);
    EXPECT_EQ(launched[0].ticks, 21);
    EXPECT_EQ(launched[1].x, target.centreX + dx);
    EXPECT_EQ(launched[1].height, target.height);
    EXPECT_EQ(launched[1].ticks, 21);
    // A vanished target launches nothing.
    launched.clear();
    // An id that finds no unit is not treated as a place, although targetX and targetY still hold
    // a valid position.
    mage.targetId = 77;
    mage.LaunchSpell();
    EXPECT_TRUE(launched.empty());
}

TEST_F(UnitSoundTest, LaunchesBecomeProjectilesOfTheView) {
    // Null brings back the built-in launcher, which adds the projectiles to the view instead of
    // the fixture's list.
    SetProjectileLauncher(nullptr);
    CUnit& archer = AddUnit(1, kArcher, kOwn, 20, 20);
    CUnit& target = AddUnit(2, kWolf, kEnemy, 30, 20);
    archer.targetId = target.id;
    archer.LaunchMissile();
    ASSERT_EQ(view().Projectiles().Size(), 1u);
    CGameObject* missile = nullptr;
    view().Projectiles().ForEach(
        [&](WORD, const std::unique_ptr<CGameObject>& p) { missile = p.get(); });
    ASSERT_NE(AsProjectile(missile), nullptr);
    EXPECT_EQ(missile->kind, GetUnitDesc(kArcher)->projectile);
    EXPECT_EQ(missile->ticksLeft, 12);
    EXPECT_EQ(missile->command, 1);
    EXPECT_EQ(missile->targetId, target.id);
    // A spell of a kind without a flight rule ends at its first tick.
    CUnit& mage = AddUnit(3, kMageKind, kOwn, 22, 22);
    mage.targetId = target.id;
    mage.spellId = 5;
    mage.LaunchSpell();
    ASSERT_EQ(view().Projectiles().Size(), 2u);
    CGameObject* spell = nullptr;
    view().Projectiles().ForEach([&](WORD, const std::unique_ptr<CGameObject>& p) {
        if (p->kind == 5)
            spell = p.get();
    });
    ASSERT_NE(spell, nullptr);
    // A result of 0 means the projectile has ended. Ticking the object directly does not remove it
    // from the view, which is why it is still counted below.
    EXPECT_EQ(spell->Tick(), 0);
    // Spell 60 adds its copy at the target.
    mage.spellId = 60;
    mage.LaunchSpell();
    int atTarget = 0;
    view().Projectiles().ForEach([&](WORD, const std::unique_ptr<CGameObject>& p) {
        // Accepts one cell to either side of the wolf's centre, room enough for the sprite shift.
        // The mage stands eight cells away, so the projectile at its own centre is not counted.
        atTarget +=
            p->kind == 60 && p->posX > target.centreX - 256 && p->posX < target.centreX + 256;
    });
    // The missile, the finished spell 5 and the two projectiles of spell 60.
    EXPECT_EQ(view().Projectiles().Size(), 4u);
    EXPECT_EQ(atTarget, 1);
}

TEST_F(UnitSoundTest, EffectsCountDownAndTheHostsStay) {
    CUnit& u = AddUnit(1, kWolf, kEnemy, 20, 20);
    // An effect is packed into one value, its number in the high word and the ticks left in the
    // low word. A low word of 0xFFFF marks one without an end.
    u.effects = {18u << 16 | 1, 20u << 16 | 3, 48u << 16 | 0xFFFF};
    u.UpdateEffects();
    EXPECT_EQ(u.effects, (std::vector<DWORD>{20u << 16 | 2, 48u << 16 | 0xFFFF}));
    // More rounds than a 16-bit count can hold: if 0xFFFF were counted down like the others, it
    // would have run out by now.
    for (int i = 0; i < 70000; ++i)
        u.UpdateEffects();
    EXPECT_EQ(u.effects, (std::vector<DWORD>{48u << 16 | 0xFFFF}));
}

TEST_F(UnitSoundTest, AnEffectOfCountOneIsDrawnOneMoreTick) {
    CUnit& u = AddUnit(1, kWolf, kEnemy, 20, 20);
    u.effects = {18u << 16 | 1};
    u.UpdateEffects();
    EXPECT_TRUE(u.effects.empty());
    // The update that drops the effect from the list still makes its point, and the next update,
    // which builds the points anew, leaves none.
    ASSERT_EQ(u.effectPoints.size(), 1u);
    EXPECT_EQ(u.effectPoints[0].sprite, 18);
    EXPECT_EQ(u.effectPoints[0].y, -32);
    u.UpdateEffects();
    EXPECT_TRUE(u.effectPoints.empty());
    // Points of several effects, largest y first.
    u.effects = {18u << 16 | 0xFFFF, 52u << 16 | 0xFFFF, 40u << 16 | 0xFFFF};
    u.UpdateEffects();
    ASSERT_EQ(u.effectPoints.size(), 3u);
    EXPECT_EQ(u.effectPoints[0].y, 6 - 32);
    EXPECT_EQ(u.effectPoints[2].y, -32 - 6);
}

} // namespace
} // namespace battle_test
