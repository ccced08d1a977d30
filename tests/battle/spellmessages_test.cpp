// The host's spell and missile messages on the client: effects standing on a cell and their
// keys, units casting, missiles to a cell or a unit, chain lightning from a caster or a cell,
// and the effect markers of objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "battle/projectile.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "net/msgtypes.h"
#include "tests/battle/unitfixture.h"

namespace battle_test {
namespace {

using Lines = std::vector<std::string>;

// Packs a cell as the host sends it, x in the low byte and y in the high byte: (20, 21) becomes 21
// * 256 + 20 = 5396, or 0x1514. Both must stay below 256, or x would spill into y.
WORD CellWord(int x, int y) {
    return static_cast<WORD>(x | y << 8);
}

class SpellMessageTest : public UnitClientTest {
protected:
    // The projectile catalogue is loaded before joining, and three units follow: 60 as the caster,
    // 61 and 62 as targets. A failed ASSERT in SetUp makes googletest skip the test body, so the
    // tests may use Unit(60) without a null check.
    void SetUp() override {
        UnitClientTest::SetUp();
        LoadProjectileCatalogue();
        Join();
        NewUnit(60, 1, 67, 1, 20);
        NewUnit(61, 3, 67, 1, 24);
        NewUnit(62, 3, 67, 1, 26);
        Apply();
        ASSERT_NE(Unit(60), nullptr);
        ASSERT_GT(Unit(60)->Desc()->attackPhases, 0);
    }
    void TearDown() override {
        FreeProjectileCatalogue();
        UnitClientTest::TearDown();
    }
    // The meaning of source and target depends on type and kind. With MsgSpellCast the source is
    // the casting unit, or 0 for an effect without a caster; with MsgSpellCastAtPoint it is the
    // packed start cell. The target is a unit's id for the homing kind 12, otherwise a packed
    // cell.
    void Cast(BYTE type, WORD source, int kind, WORD target, WORD value) {
        CMsgProjectile m;
        m.type = type;
        m.source = source;
        m.spell = static_cast<BYTE>(kind);
        m.target = target;
        m.param = value;
        Send(m);
    }
    void Marker(BYTE type, WORD id, int effect) {
        CMsgObjectName m;
        m.type = type;
        m.objectId = id;
        m.effectType = static_cast<BYTE>(effect);
        Send(m);
    }
    // Looks up by projectile key, which is separate from the ids of units. The result is null when
    // nothing flies under that key, so callers assert it before reading fields.
    CProjectile* Projectile(WORD key) { return AsProjectile(view().ProjectileAt(key)); }
};

TEST_F(SpellMessageTest, AnEffectStandsOnItsCellUnderTheNextKeyWithItsSound) {
    Cast(MsgSpellCast, 0, 13, CellWord(20, 21), 12);
    Apply();
    CProjectile* p = Projectile(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, 13);
    EXPECT_EQ(p->posX, Centre(20));
    EXPECT_EQ(p->posY, Centre(21));
    EXPECT_EQ(p->drawX, Centre(20));
    // The target is the effect's own cell and no unit, so it stays where it stands for the 12
    // ticks the message gave it.
    EXPECT_EQ(p->targetX, Centre(20));
    EXPECT_EQ(p->targetY, Centre(21));
    EXPECT_EQ(p->targetId, 0);
    EXPECT_EQ(p->ticksLeft, 12);
    EXPECT_EQ(p->command, ProjectileFlying);
    EXPECT_EQ(p->owner, 1);
    EXPECT_EQ(p->groupNumber, -1);
    // The sounds checked here are numbered 500 plus the kind: 13 plays 513, and 51 would play 551.
    EXPECT_TRUE(EffectPlayed(513));

    // The falling star makes its sound when it lands, not now; its key follows.
    Cast(MsgSpellCast, 0, 51, CellWord(22, 21), 20);
    Apply();
    ASSERT_NE(Projectile(1), nullptr);
    EXPECT_EQ(Projectile(1)->kind, 51);
    EXPECT_FALSE(EffectPlayed(551));

    // After the counter goes round, keys still in flight are passed over.
    view().projectileCounter = 0xFFFF;
    // The first cast takes 0xFFFF and the counter wraps to 0. Keys 0 and 1 still belong to the
    // first two effects, so the second cast gets 2 and the counter ends at 3.
    Cast(MsgSpellCast, 0, 15, CellWord(23, 21), 20);
    Cast(MsgSpellCast, 0, 15, CellWord(24, 21), 20);
    Apply();
    ASSERT_NE(Projectile(0xFFFF), nullptr);
    EXPECT_EQ(Projectile(0xFFFF)->posX, Centre(23));
    ASSERT_NE(Projectile(2), nullptr);
    EXPECT_EQ(Projectile(2)->posX, Centre(24));
    EXPECT_EQ(Projectile(0)->kind, 13);
    EXPECT_EQ(Projectile(1)->kind, 51);
    EXPECT_EQ(view().projectileCounter, 3);
}

// A host that keeps all 65536 keys in flight gets no more projectiles, and no hang.
TEST_F(SpellMessageTest, WithEveryKeyInFlightAnotherProjectileIsDropped) {
    // One projectile for each value a WORD key can have, so a search for a free key has nothing to
    // find and must end by itself.
    for (int i = 0; i < 0x10000; ++i)
        view().AddProjectile(std::make_unique<CProjectile>());
    ASSERT_EQ(view().Projectiles().Size(), 0x10000u);
    EXPECT_FALSE(view().ProjectileRoom());
    TraceMessages = 1;
    Cast(MsgSpellCast, 0, 13, CellWord(20, 21), 12);
    Cast(MsgSpellCastAtPoint, CellWord(18, 19), 10, CellWord(30, 32), 16);
    // One cell and one unit hit make a valid chain lightning, so it is the missing room that drops
    // it and not its count.
    Words(MsgProjectileHitAtPoint, {CellWord(20, 21), 62});
    Apply();
    EXPECT_EQ(view().Projectiles().Size(), 0x10000u);
    EXPECT_EQ(LogLines(), (Lines{"No room for projectile 13.", "No room for projectile 10.",
                                 "No room for projectile 36."}));
    // Key 0 is in use as well, so the returned 0 alone does not show a refusal; the unchanged size
    // below does.
    EXPECT_EQ(view().AddProjectile(std::make_unique<CProjectile>()), 0);
    EXPECT_EQ(view().Projectiles().Size(), 0x10000u);
}

TEST_F(SpellMessageTest, AUnitCastsAtItsTargetUnitACellOrItself) {
    CUnit& u = *Unit(60);
    const int length = u.Desc()->attackSequenceLength;
    struct Case {
        int kind;
        WORD target;
        WORD targetId;
        int targetX, targetY;
    };
    const std::vector<Case> cases = {
        {12, 61, 61, 0, 0},                                // homing: the target unit
        {10, CellWord(30, 31), 0, Centre(30), Centre(31)}, // a missile to a cell
        {6, CellWord(30, 31), 0, Centre(20), Centre(20)},  // no missile: on itself
    };
    // Each case starts from an idle unit, because a busy one ignores the cast. The cleared targets
    // keep a result of the case before from passing, and the step counter of 5 makes its reset
    // visible.
    for (const Case& c : cases) {
        u.ticksLeft = 0;
        u.targetX = u.targetY = 0;
        u.targetId = 0;
        u.stepCounter = 5;
        Cast(MsgSpellCast, 60, c.kind, c.target, 9);
        Apply();
        EXPECT_EQ(u.command, CommandCast) << c.kind;
        // The cast lasts as long as the unit's attack sequence; the 9 in the message is not used
        // for it.
        EXPECT_EQ(u.ticksLeft, length) << c.kind;
        EXPECT_EQ(u.stepCounter, 0) << c.kind;
        EXPECT_EQ(u.spellId, c.kind);
        EXPECT_EQ(u.targetId, c.targetId) << c.kind;
        EXPECT_EQ(u.targetX, c.targetX) << c.kind;
        EXPECT_EQ(u.targetY, c.targetY) << c.kind;
    }
    // Casting only sets the unit's command. Applying the message puts no projectile in flight yet.
    EXPECT_EQ(view().Projectiles().Size(), 0u);

    // A unit still busy keeps what it does.
    u.ticksLeft = 3;
    // Spell 12 at unit 62 would change both fields, yet the 3 ticks stay and the spell is still 6
    // from the last case.
    Cast(MsgSpellCast, 60, 12, 62, 9);
    Apply();
    EXPECT_EQ(u.ticksLeft, 3);
    EXPECT_EQ(u.spellId, 6);

    TraceMessages = 1;
    Cast(MsgSpellCast, 99, 12, 62, 9);
    Apply();
    EXPECT_EQ(LogLines(), (Lines{"Invalid unit #99. Command Cast spell."}));
}

TEST_F(SpellMessageTest, AMissileFliesFromACellToAUnitOrACell) {
    Cast(MsgSpellCastAtPoint, CellWord(18, 19), 12, 61, 15);
    Cast(MsgSpellCastAtPoint, CellWord(18, 19), 10, CellWord(30, 32), 16);
    Apply();
    // Keys follow the order of the messages, so the homing missile has 0 and the aimed one 1.
    CProjectile* homing = Projectile(0);
    CProjectile* aimed = Projectile(1);
    ASSERT_NE(homing, nullptr);
    ASSERT_NE(aimed, nullptr);
    EXPECT_EQ(homing->posX, Centre(18));
    EXPECT_EQ(homing->posY, Centre(19));
    EXPECT_EQ(homing->targetId, 61);
    EXPECT_EQ(homing->ticksLeft, 15);
    EXPECT_EQ(aimed->targetId, 0);
    EXPECT_EQ(aimed->targetX, Centre(30));
    EXPECT_EQ(aimed->targetY, Centre(32));
    EXPECT_EQ(aimed->targetHeight, 0);
    EXPECT_EQ(aimed->ticksLeft, 16);
    // The sound is placed at the missile's start: the priority falls with the distance.
    int volume = 0;
    view().SoundPanAt(Centre(18), Centre(19), &volume, nullptr);
    // A volume of 0 would give the full priority of 100, and the check below could not tell
    // whether distance counts. A volume of -1500, for example, gives (10000 - 1500) / 100 = 85.
    ASSERT_LT(volume, 0);
    int priority = -1;
    for (int i = 0; i < SoundChannelCount(); ++i)
        if (const CSoundChannel* c = GetSoundChannel(i); c && c->sound == GetSfx(510))
            priority = c->priority;
    EXPECT_EQ(priority, (10000 + volume) / 100);
    EXPECT_TRUE(EffectPlayed(510));
}

TEST_F(SpellMessageTest, ChainLightningNeedsACasterOrCellAndAtLeastOneUnitHit) {
    CUnit& u = *Unit(60);
    // Counts 0 and 1 are dropped: there is nobody hit.
    Words(MsgProjectileHit, {});
    Words(MsgProjectileHit, {60});
    Words(MsgProjectileHitAtPoint, {CellWord(20, 21)});
    Apply();
    EXPECT_EQ(u.ticksLeft, 0);
    EXPECT_EQ(view().Projectiles().Size(), 0u);
    // Counts the message can't hold are dropped too.
    for (LONG count : {LONG(-1), LONG(CMsgWordArray::kRoom + 1)}) {
        auto m = std::make_unique<CMsgWordArray>();
        m->type = MsgProjectileHitAtPoint;
        m->count = count;
        view().OnProjectileHit(*m);
    }
    EXPECT_EQ(view().Projectiles().Size(), 0u);

    // The first word is the caster and the rest are the units hit, in order. The first of them
    // also becomes the unit's target.
    Words(MsgProjectileHit, {60, 61, 62});
    Apply();
    EXPECT_EQ(u.command, CommandCast);
    EXPECT_EQ(u.spellId, ProjectileChainLightning);
    EXPECT_EQ(u.targetId, 61);
    EXPECT_EQ(u.targetList, (std::vector<WORD>{61, 62}));

    // Here the first word is a cell, so the lightning starts at once as a projectile. It gets key
    // 0 because unit 60's cast has launched none, and its 13 ticks do not come from the message,
    // which holds only the cell and the units.
    Words(MsgProjectileHitAtPoint, {CellWord(20, 21), 62});
    Apply();
    CProjectile* p = Projectile(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, ProjectileChainLightning);
    EXPECT_EQ(p->posX, Centre(20));
    EXPECT_EQ(p->posY, Centre(21));
    EXPECT_EQ(p->ticksLeft, 13);
    EXPECT_EQ(p->targetId, 62);
    EXPECT_EQ(p->targetList, (std::vector<WORD>{62}));
    EXPECT_TRUE(EffectPlayed(536));
}

TEST_F(SpellMessageTest, AMarkerReplacesOrAppendsItsEntryAndItsEndRemovesIt) {
    CUnit& u = *Unit(61);
    // An entry keeps the effect's number in the high word and a value in the low word: 18u << 16 |
    // 4 is 0x120004. A marker finds its entry by the high word alone, so 18 is replaced in place
    // whatever its low word was, while 20 is appended.
    u.effects = {18u << 16 | 4, 40u << 16 | 9};
    Marker(MsgObjectName, 61, 18);
    Marker(MsgObjectName, 61, 20);
    Marker(MsgObjectName, 99, 20); // nobody
    Apply();
    EXPECT_EQ(u.effects, (std::vector<DWORD>{18u << 16 | EffectLasting, 40u << 16 | 9,
                                             20u << 16 | EffectLasting}));
    // The end marker also matches by effect number only, so 40 goes although its low word is 9.
    // The order of the remaining entries is kept.
    Marker(MsgObjectNameEnd, 61, 40);
    Marker(MsgObjectNameEnd, 61, 52); // not there
    Apply();
    EXPECT_EQ(u.effects,
              (std::vector<DWORD>{18u << 16 | EffectLasting, 20u << 16 | EffectLasting}));
}

} // namespace
} // namespace battle_test
