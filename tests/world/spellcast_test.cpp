// Casting on the sample game's spells: the launch, each spell's own rule, the effects casts
// hand on to the map, prismatic rays and raising a ghost.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/world/arenafixture.h"
#include "world/lists/unitgroup.h"
#include "world/objects/effect.h"
#include "world/objects/effecttext.h"
#include "world/objects/spell.h"
#include "world/objects/spelldelivery.h"
#include "world/objects/spelleffect.h"

using world_test::Arena;
using world_test::DrawScript;

namespace {

// Runs casts in an arena and checks what they leave behind. Launch pays the mana and shows the
// projectile; Cast applies the spell, either changing units directly or handing a SpellShot to the
// world's delivery. RecordingDelivery keeps those shots instead of letting them act, AwardedUnit
// keeps the awards, and the arena's notifier, AI and console hold further calls and messages as
// text. CastArena ties these together: a test sets up caster and target, casts, then reads the
// records. Where a spell draws at random, a script fixes the draw.
class RecordingDelivery : public CSpellDelivery {
public:
    // The shot owns its effect, so it is moved in, and the effect stays readable until the arena
    // goes.
    void Deliver(SpellShot shot) override { shots.push_back(std::move(shot)); }
    std::vector<SpellShot> shots;
};

// A unit that writes down what it is awarded.
class AwardedUnit : public Unit {
public:
    using Unit::Unit;
    // Takes the place of the unit's own award, so the text is the one result. A missing target is
    // written as id 0, and the order is target, damage, spell.
    void AwardDamage(Unit* target, int damage, int spell) override {
        awards.push_back("damage " + std::to_string(target ? target->Id() : 0) + " " +
                         std::to_string(damage) + " " + std::to_string(spell));
    }
    void AwardCast(Unit* target, int spell) override {
        awards.push_back("cast " + std::to_string(target ? target->Id() : 0) + " " +
                         std::to_string(spell));
    }
    std::vector<std::string> awards;
};

// The arena with a delivery that keeps what casts hand on, and a red caster whose casting
// skill in every school is the one given (school skill + mind - 30).
struct CastArena : Arena {
    CastArena() {
        // ASSERT macros return from the function they stand in, which a constructor doesn't allow,
        // so a failed load is marked and the test runs on.
        EXPECT_TRUE(loaded);
        world.SetSpellDelivery(&delivery);
    }
    // delivery is a member and is destroyed before the world in the base class, so the world has
    // to drop its pointer first.
    ~CastArena() { world.SetSpellDelivery(nullptr); }

    // With mind at 30 the sum skill + 30 - 30 is the skill itself, so a test can name the casting
    // skill it wants, whatever the spell's school.
    AwardedUnit& Caster(int skill, int x = 10, int y = 10) {
        AwardedUnit& u = Make<AwardedUnit>(x, y, *red);
        u.mind = 30;
        for (int school = kElementFire; school <= kElementAstral; ++school)
            u.damage.skills[static_cast<size_t>(school)] = static_cast<short>(skill);
        u.AddSpellbook();
        return u;
    }
    Unit& Target(int x, int y, Player& side) {
        Unit& u = Make(x, y, side);
        u.maxHitPoints = 100;
        u.hitPoints = 100;
        return u;
    }

    RecordingDelivery delivery;
};

bool Has(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

} // namespace

TEST(SpellLaunch, PaysTheManaOrFailsAndShowsTheProjectile) {
    // The number after the call is the flight time, with its fraction dropped: 1024 / 30 = 34 for
    // fire_ball. Lightning shows 5 whether aimed at a unit or a cell. With 4 mana fire_arrow isn't
    // launched and the 4 are kept, while a caster without the mana flag launches at 0.
    struct Case {
        int spell;
        bool manaCaster, atUnit;
        short mana;
        bool launched;
        short manaAfter;
        const char* shown;
    } cases[] = {
        // fire_arrow costs 5 and follows its unit: 4 cells at speed 40 fly 1024 / 40.
        {kSpellFireArrow, true, true, 5, true, 0, "SendProjectile 25"},
        {kSpellFireArrow, true, true, 4, false, 4, nullptr},
        {kSpellFireArrow, false, true, 0, true, 0, "SendProjectile 25"},
        // fire_ball is aimed at the ground: the cell, 4 cells at speed 30.
        {kSpellFireBall, true, true, 20, true, 8, "SendProjectileAtPoint 34"},
        {kSpellLightning, true, true, 10, true, 0, "SendProjectile 5"},
        {kSpellLightning, true, false, 10, true, 0, "SendProjectileAtPoint 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spell " << c.spell << " mana " << c.mana);
        CastArena f;
        Unit& caster = f.Caster(30);
        caster.flags = c.manaCaster ? kUnitManaCaster : 0;
        caster.mana = c.mana;
        Unit& target = f.Target(14, 10, *f.blue);
        Spell spell(f.world, c.spell);
        EXPECT_EQ(spell.Launch(caster, c.atUnit ? &target : nullptr, 14, 10), c.launched);
        EXPECT_EQ(caster.mana, c.manaAfter);
        EXPECT_EQ(f.notifier.calls,
                  c.shown ? std::vector<std::string>{c.shown} : std::vector<std::string>{});
    }
}

TEST(SpellLaunch, CastingAtAnotherEndsInvisibility) {
    for (bool atSelf : {false, true}) {
        CastArena f;
        Unit& caster = f.Caster(30);
        Unit& other = f.Target(12, 10, *f.blue);
        // The effect is put in the list directly, so its bit in activeEffectKinds is set by hand
        // as well. PackWords(0, 500) is read back as a duration of 500.
        auto veil = std::make_unique<Effect>(f.world);
        veil->kind = kSpellInvisibility;
        veil->durationKind = kEffectTimed;
        veil->effectValue = PackWords(0, 500);
        Effect* held = caster.effects.Add(std::move(veil));
        caster.activeEffectKinds |= DWORD{1} << kSpellInvisibility;
        Spell(f.world, kSpellHeal).Launch(caster, atSelf ? &caster : &other, 0, 0);
        // Even a heal, when cast at another unit, cuts the veil to a duration of 1; cast at
        // oneself it leaves the 500 alone.
        EXPECT_EQ(held->Duration(), atSelf ? 500 : 1) << atSelf;
    }
}

TEST(SpellCast, HealsFriendsAndTheFallenButNoEnemy) {
    // Skill 30: heal's 5 and 10 become minimum 10 and span 10; the draw is Random1(10).
    struct Case {
        BYTE relation;
        short hitPoints, period;
        int draw;
        short after;
    } cases[] = {
        {0, 50, 100, 4, 65},
        {0, 95, 100, 9, 100}, // at most the maximum
        {kRelationEnemy, 50, 100, -1, 50},
        {0, -9, 100, 0, 2},     // lifted above 0: up again
        {0, -10, 100, -1, -10}, // beyond healing
        {0, 50, 0, -1, 50},     // a unit that never heals
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hitPoints << " relation " << int{c.relation});
        CastArena f;
        DrawScript picks;
        // Random1(10) is the draw from 0 to 9 plus 1: a draw of 4 heals 10 + 5 = 15, and from -9 a
        // draw of 0 heals 11, up to 2. A draw of -1 marks a case where no heal is due, so nothing
        // is scripted.
        if (c.draw >= 0)
            picks.Pick(c.draw, 9);
        f.ai.relation = c.relation;
        AwardedUnit& caster = f.Caster(30);
        Unit& target = f.Target(11, 10, *f.blue);
        // The script takes over after the units are made, so it answers the spell's draw and not
        // one made while setting up.
        f.world.Rng().SetSource(&picks);
        target.hitPoints = c.hitPoints;
        target.hitPointPeriod = c.period;
        // At 0 or below the target is set up as fallen; a heal that lifts it above 0 also has to
        // bring decayStage back to 0.
        if (c.hitPoints <= 0)
            target.decayStage = 1;
        Spell spell(f.world, kSpellHeal);
        spell.Cast(caster, &target, 0, 0);
        EXPECT_EQ(target.hitPoints, c.after);
        if (c.hitPoints <= 0) {
            EXPECT_EQ(target.decayStage, c.after > 0 ? 0 : 1);
        }
        EXPECT_EQ(picks.Unused(), 0u);
        EXPECT_TRUE(f.delivery.shots.empty());
        // The cast is awarded in all these cases, also for the enemy and the unit beyond healing,
        // where no hit points change.
        EXPECT_EQ(caster.awards,
                  std::vector<std::string>{"cast " + std::to_string(target.Id()) + " 6"});
    }
}

TEST(SpellCast, DrainTakesAtMostTenBelowZero) {
    // Skill 100: drain's 3 and 6 become minimum 13 and span 13.
    struct Case {
        short hitPoints;
        int draw;
        // The roll is 13 + draw + 1, limited to what brings the target down to -10. From 3 that
        // limit is 13 for either draw, from 40 the roll of 26 or 14 counts in full, and from -10
        // nothing is left to take.
        int taken;
    } cases[] = {{3, 12, 13}, {3, 0, 13}, {40, 12, 26}, {40, 0, 14}, {-10, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hitPoints << " draw " << c.draw);
        CastArena f;
        DrawScript picks;
        picks.Pick(c.draw, 12);
        AwardedUnit& caster = f.Caster(100);
        caster.maxHitPoints = 100;
        caster.hitPoints = 50;
        Unit& target = f.Target(11, 10, *f.blue);
        f.world.Rng().SetSource(&picks);
        target.hitPoints = c.hitPoints;
        Spell(f.world, kSpellDrainLife).Cast(caster, &target, 0, 0);
        // The draw is used up even where the target has nothing left to give.
        EXPECT_EQ(picks.Unused(), 0u);
        EXPECT_EQ(target.hitPoints, c.hitPoints - c.taken);
        EXPECT_EQ(caster.hitPoints, 50 + c.taken);
        EXPECT_EQ(Has(caster.awards, "damage " + std::to_string(target.Id()) + " " +
                                         std::to_string(c.taken) + " 11"),
                  c.taken > 0);
        EXPECT_TRUE(f.delivery.shots.empty());
    }
}

TEST(SpellCast, FireSacrificeSpendsTheCaster) {
    CastArena f;
    AwardedUnit& caster = f.Caster(40);
    caster.maxHitPoints = 80;
    caster.hitPoints = 70;
    caster.mana = 30;
    Unit& target = f.Target(11, 10, *f.blue);
    Spell spell(f.world, kSpellFireSacrifice);
    spell.Cast(caster, &target, 0, 0);
    // The damage below comes from the 70 hit points and 30 mana the caster had before the cast;
    // the cast itself leaves 1 and 0, so the caster isn't killed.
    EXPECT_EQ(caster.hitPoints, 1);
    EXPECT_EQ(caster.mana, 0);
    ASSERT_EQ(f.delivery.shots.size(), 1u);
    const SpellShot& shot = f.delivery.shots[0];
    const auto* damage = dynamic_cast<const Effect_DirectDamage*>(shot.effect.get());
    ASSERT_NE(damage, nullptr);
    // 70 + 30, then up to 30 + 40 + 70.
    EXPECT_EQ(damage->damage.magicMin, 100);
    EXPECT_EQ(damage->damage.magicSpan, 40);
    EXPECT_EQ(damage->damage.magicElement, kElementFire);
    EXPECT_EQ(damage->typeCode, 17);
    EXPECT_EQ(shot.effect->caster.Get(), nullptr)
        << "a caster without a kind is blamed for nothing";
    // A wave round the target's cell.
    EXPECT_FALSE(shot.point);
    EXPECT_EQ(shot.mode, kAreaWave);
    EXPECT_EQ(shot.location, target.location);
}

TEST(SpellCast, EffectsCarryTheSkillsValues) {
    // At skill 40 protection is 40 / 2 = 20 and lasts 1.025^40 x 320 = 859; at skill 0 curse lasts
    // the plain 320. Bless gives 50 x 4 / 5 + 20 = 60. Haste and slow change speed by the same 30
    // / 10 = 3 with opposite signs.
    struct Case {
        int spell, skill;
        int modifier, amount, duration;
        BYTE durationKind;
        int typeCode;
    } cases[] = {
        {kSpellProtectionFromFire, 40, kModProtection0 + 1, 20, 859, kEffectTimed, 18},
        {kSpellShield, 50, kModDefence, 8, 1099, kEffectTimed, 44},
        {kSpellBless, 50, kModNone, 60, 1099, kEffectTimed, 54},
        {kSpellCurse, 0, kModNone, 20, 320, kEffectTimed, 62},
        {kSpellHaste, 30, kModSpeed, 3, 503, kEffectTimed, 56},
        {kSpellSlow, 30, kModSpeed, -3, 503, kEffectTimed, 64},
        {kSpellInvisibility, 100, kModNone, 0, 6312, kEffectTimed, 38},
        {kSpellStoneCurse, 60, kModSpeed, -10, 422, kEffectTimed, 48},
        {kSpellFreezingCloud, 30, kModSpeed, -3, 128, kEffectTimed, 22},
        // The area spells keep the text's kind and duration.
        {kSpellLight, 60, kModScanRange, 3, 480, kEffectTimed, 32},
        {kSpellDarkness, 60, kModScanRange, -3, 480, kEffectTimed, 42},
        {kSpellPoisonCloud, 60, kModHealth, -6, 160, kEffectContinuous, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spell " << c.spell << " skill " << c.skill);
        CastArena f;
        AwardedUnit& caster = f.Caster(c.skill);
        Unit& target = f.Target(11, 10, *f.blue);
        Spell(f.world, c.spell).Cast(caster, &target, 0, 0);
        ASSERT_EQ(f.delivery.shots.size(), 1u);
        const Effect& e = *f.delivery.shots[0].effect;
        EXPECT_EQ(e.modifier, c.modifier);
        EXPECT_EQ(e.Amount(), c.amount);
        EXPECT_EQ(e.Duration(), c.duration);
        EXPECT_EQ(e.durationKind, c.durationKind);
        EXPECT_EQ(e.kind, c.spell);
        EXPECT_EQ(e.typeCode, c.typeCode);
        // The shot's own code, spell id x 2 + 9, is odd for any id, while the effect codes in the
        // table are even, so the two can't be taken for each other.
        EXPECT_EQ(f.delivery.shots[0].typeCode, c.spell * 2 + 9);
    }
}

TEST(SpellCast, CursesResistedAndAwarded) {
    // Slow and haste last equally long here; the award tells them apart, as haste earns none.
    // Stone curse earns its award in full even when resistance has cut it to 1.
    struct Case {
        int spell;
        short earth;
        int duration;
        bool awarded;
    } cases[] = {
        {kSpellStoneCurse, 50, 211, true}, // 422 x (100 - 50) / 100
        {kSpellStoneCurse, 100, 1, true},  // never below 1
        {kSpellCurse, 50, 1099, true},     // the duration of curse is not resisted
        {kSpellSlow, 0, 824, true},        {kSpellHaste, 0, 824, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spell " << c.spell);
        CastArena f;
        AwardedUnit& caster = f.Caster(c.spell == kSpellStoneCurse ? 60 : 50);
        Unit& target = f.Target(11, 10, *f.blue);
        target.defence.resistances[kElementEarth] = c.earth;
        Spell(f.world, c.spell).Cast(caster, &target, 0, 0);
        ASSERT_EQ(f.delivery.shots.size(), 1u);
        EXPECT_EQ(f.delivery.shots[0].effect->Duration(), c.duration);
        // 3% of 100 hit points.
        EXPECT_EQ(Has(caster.awards,
                      "damage " + std::to_string(target.Id()) + " 3 " + std::to_string(c.spell)),
                  c.awarded);
    }
}

// Cast from an item, stone curse lasts a seventh + 10 in a game over TCP/IP only.
TEST(SpellCast, StoneCurseFromAnItemOverTcpIp) {
    struct Case {
        bool overTcpIp;
        int duration;
    } cases[] = {
        {false, 422}, // 1.025^60 x its column x 16, as from a caster of skill 60
        {true, 70},   // 422 / 7 + 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overTcpIp);
        CastArena f;
        f.host.overTcpIp = c.overTcpIp;
        AwardedUnit& caster = f.Caster(0);
        auto wand = std::make_unique<Item>(f.world);
        // The caster's own skill is 0, which would leave the duration at its unscaled 96, so the
        // 422 shows that the item's 60 is the skill used.
        ParseEffectList("castSpell=Stone_Curse:60", f.world, wand->effects);
        ASSERT_NE(wand->FindCastSpellEffect(), nullptr);
        caster.itemInUse = wand.get();
        Unit& target = f.Target(11, 10, *f.blue);
        Spell(f.world, kSpellStoneCurse).Cast(caster, &target, 0, 0);
        ASSERT_EQ(f.delivery.shots.size(), 1u);
        EXPECT_EQ(f.delivery.shots[0].effect->Duration(), c.duration);
    }
}

// The power of the item cast from is the cast's skill up to 255, the byte the skill is: a
// stronger item never gives a weaker spell, and a duration stops at its 16-bit word (at 637
// and more, the conversion of bless's duration overflowed and gave 0).
TEST(SpellCast, AnItemsPowerActsUpTo255) {
    // At 255 the amount is 255 x 4 / 5 + 20 = 224, and 1.025^255 x 320 is past 65535, so the
    // duration stops at 0xFFFF. Cut to a byte, 256 would be 0 and the amount 20, so that case
    // shows the power being limited and not wrapped.
    struct Case {
        int power;
        int amount, duration;
    } cases[] = {
        {100, 100, 3780}, // 100 x 4 / 5 + 20; 1.025^100 x its column x 16
        {255, 224, 0xFFFF}, {256, 224, 0xFFFF}, {637, 224, 0xFFFF}, {65535, 224, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.power);
        CastArena f;
        AwardedUnit& caster = f.Caster(0);
        auto wand = std::make_unique<Item>(f.world);
        ParseEffectList("castSpell=Bless:" + std::to_string(c.power), f.world, wand->effects);
        ASSERT_NE(wand->FindCastSpellEffect(), nullptr);
        ASSERT_EQ(wand->FindCastSpellEffect()->Power(), c.power);
        caster.itemInUse = wand.get();
        Unit& target = f.Target(11, 10, *f.blue);
        Spell(f.world, kSpellBless).Cast(caster, &target, 0, 0);
        ASSERT_EQ(f.delivery.shots.size(), 1u);
        EXPECT_EQ(f.delivery.shots[0].effect->Amount(), c.amount);
        EXPECT_EQ(f.delivery.shots[0].effect->Duration(), c.duration);
    }
}

// A cast at a unit that is gone before it lands (deleted, not fallen) lands on the cell the
// unit last stood on while the cast was under way, not at cell 0, 0.
TEST(SpellCast, ACastAtAUnitGoneBeforeItLandsLandsWhereTheUnitStood) {
    CastArena f;
    AwardedUnit& caster = f.Caster(30);
    caster.spellbook->SetSpell(kSpellFireBall, std::make_unique<Spell>(f.world, kSpellFireBall));
    caster.spellInUse = caster.spellbook->At(kSpellFireBall);
    // A time of 2 leaves one step between the launch and the landing, the step in which the unit's
    // new cell is seen.
    caster.preparationTime = 2;
    Unit& target = f.Target(14, 10, *f.blue);
    caster.target = &target;
    caster.actionCode = kActionCastAtUnit;

    caster.Act(); // the launch
    ASSERT_EQ(caster.actionPhase, kPhasePreparing);
    // The unit moves after the launch, so the cell first aimed at, 14,10, and the last one, 16,12,
    // can be told apart in the shot.
    ASSERT_TRUE(f.map->TeleportUnit(target, 16, 12));
    caster.Act();
    ASSERT_TRUE(f.map->RemoveUnit(target));
    // The unit is taken off the map and then deleted by its owner. The caster's target then reads
    // null, and the cell noted earlier is what the cast has to go by.
    f.blue->DeleteUnit(target);
    ASSERT_EQ(caster.target.Get(), nullptr);
    caster.Act(); // lands
    EXPECT_EQ(caster.actionPhase, kPhaseRecovering);
    ASSERT_EQ(f.delivery.shots.size(), 1u);
    EXPECT_EQ(f.delivery.shots[0].location.X(), 16);
    EXPECT_EQ(f.delivery.shots[0].location.Y(), 12);
}

TEST(SpellCast, DeliveryByShapeAndCarrier) {
    // A shot at a unit has point set and no radius, lifetime or mode; one at a cell describes an
    // area instead. blame is 1 for the two attacks at a unit and 0 for shield, which does no harm.
    struct Case {
        int spell, skill;
        bool atUnit;
        bool delivered, point, missile;
        BYTE blame, radius;
        int lifetime, mode, speed, carrierLifetime;
    } cases[] = {
        {kSpellFireArrow, 30, true, true, true, true, 1, 0, 0, 0, 40, 0},
        {kSpellLightning, 30, true, true, true, true, 1, 0, 0, 0, 60, 10},
        {kSpellShield, 30, true, true, true, false, 0, 0, 0, 0, 0, 0},
        // fire_ball: a single blow of radius 2, flown at 30.
        {kSpellFireBall, 30, false, true, false, true, 0, 2, 0, kAreaSingleBlow, 30, 0},
        // wall_of_fire lies 10 x 16 + 30 x 16 / 10 sub-steps.
        {kSpellWallOfFire, 30, false, true, false, false, 0, 3, 208, kAreaLasting, 0, 0},
        // A single-target spell at a cell does nothing.
        {kSpellFireArrow, 30, false, false, false, false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spell " << c.spell << " at unit " << c.atUnit);
        CastArena f;
        AwardedUnit& caster = f.Caster(c.skill);
        // The row gives the caster a kind, and with it an area effect names its caster; the fire
        // sacrifice above, cast by a unit without one, does not.
        caster.staticRow = f.tables.units.At(1);
        Unit& target = f.Target(14, 10, *f.blue);
        Spell(f.world, c.spell).Cast(caster, c.atUnit ? &target : nullptr, 14, 10);
        ASSERT_EQ(f.delivery.shots.size(), c.delivered ? 1u : 0u);
        if (!c.delivered) {
            EXPECT_EQ(f.console.lines,
                      std::vector<std::string>{"Spell, oops - can't cast point effect of 14,10"});
            // No shot was handed on, so the checks below, which read shots[0], have to be skipped.
            continue;
        }
        const SpellShot& shot = f.delivery.shots[0];
        EXPECT_EQ(shot.caster, &caster);
        EXPECT_EQ(shot.point, c.point);
        EXPECT_EQ(shot.target, c.point ? &target : nullptr);
        EXPECT_EQ(shot.location.Packed(), target.location.Packed());
        EXPECT_EQ(shot.missile, c.missile);
        EXPECT_EQ(shot.blame, c.blame);
        EXPECT_EQ(shot.radius, c.radius);
        EXPECT_EQ(shot.lifetime, c.lifetime);
        EXPECT_EQ(shot.mode, c.mode);
        EXPECT_EQ(shot.speed, c.speed);
        EXPECT_EQ(shot.carrierLifetime, c.carrierLifetime);
        if (!c.point) {
            EXPECT_EQ(shot.direction, 2) << "east of the caster";
            EXPECT_EQ(shot.effect->caster.Get(), &caster);
        }
        if (c.missile) {
            EXPECT_EQ(shot.origin.Packed(), caster.location.Packed());
        }
    }
}

TEST(SpellCast, TeleportStaysInsideThePlayableRectangle) {
    // The second case fails by its column and the third by its row. A refused teleport leaves the
    // caster at 12,12 and sends no position update.
    struct Case {
        int x, y;
        bool moved;
    } cases[] = {{20, 15, true}, {3, 15, false}, {20, 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        CastArena f;
        AwardedUnit& caster = f.Caster(30, 12, 12);
        Spell(f.world, kSpellTeleport).Cast(caster, nullptr, c.x, c.y);
        EXPECT_EQ(caster.location.X(), c.moved ? c.x : 12);
        EXPECT_EQ(caster.location.Y(), c.moved ? c.y : 12);
        const std::string moved = "SendUnitUpdate " + std::to_string(caster.Id()) + " 0x20";
        EXPECT_EQ(Has(f.notifier.calls, moved), c.moved);
        EXPECT_TRUE(f.delivery.shots.empty());
    }
}

TEST(SpellCast, PrismaticRaysByTheSkill) {
    // The count is 2 + skill / 20 in whole steps: 2 for 0, 4 for 50 and 7 for 100. For 130 the
    // same sum would be 8, so the 7 shows a limit.
    struct Case {
        int skill;
        bool fromLaunch;
        int rays;
    } cases[] = {{0, false, 2}, {50, false, 4}, {100, false, 7}, {100, true, 7}, {130, false, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.skill);
        CastArena f;
        AwardedUnit& caster = f.Caster(c.skill);
        caster.mana = 100;
        Unit& target = f.Target(13, 10, *f.blue);
        Spell spell(f.world, kSpellPrismaticSpray);
        if (c.fromLaunch) {
            EXPECT_TRUE(spell.Launch(caster, &target, 0, 0));
            spell.CastOnHit(caster, &target, 0, 0); // the rays were cast at the launch
        } else {
            spell.CastPrismaticRays(caster, target);
        }
        // A single entry means the rays were aimed once: after a launch, CastOnHit must not send
        // them a second time.
        EXPECT_EQ(f.ai.calls,
                  std::vector<std::string>{"PrismaticTargets " + std::to_string(c.rays)});
        EXPECT_TRUE(Has(f.notifier.calls, "SendProjectileHits"));
    }
}

TEST(SpellCast, ControlSpiritRaisesAGhostForTheCastersSide) {
    CastArena f;
    AwardedUnit& caster = f.Caster(60);
    // The dead unit is made without a player and handed to the corpse list, which takes it over.
    // Its cell, 15,12, is the one the cast is aimed at.
    auto dead = std::make_unique<Unit>(f.world, CLocation(15, 12, f.map));
    dead->decayStage = 2;
    dead->hitPoints = -100;
    dead->reaction = 41;
    dead->mind = 33;
    dead->spirit = 27;
    dead->maxHitPoints = 90;
    dead->damage.attack = 17;
    dead->defence.defence = 12;
    // A borrowed pointer, still read after the cast: raising a ghost changes the corpse but
    // doesn't delete it.
    Unit* corpse = f.world.Corpses().Add(std::move(dead));
    const int groupsBefore = f.red->groups.Count();

    Spell(f.world, kSpellControlSpirit).Cast(caster, nullptr, 15, 12);
    EXPECT_EQ(corpse->hitPoints, -10001);
    EXPECT_EQ(corpse->decayStage, 5);
    ASSERT_EQ(f.red->groups.Count(), groupsBefore + 1);
    Unit* ghost = nullptr;
    TokenListIter it;
    for (Unit* u = it.First(f.red->units); u; u = it.Next())
        if (u->templateName == "Ghost")
            ghost = u;
    ASSERT_NE(ghost, nullptr);
    ASSERT_NE(ghost->Group(), nullptr);
    EXPECT_NE(ghost->Group(), f.red->groups.Head()) << "a group of its own";
    EXPECT_EQ(ghost->Group()->Count(), 1);
    EXPECT_EQ(ghost->Owner(), f.red.get());
    EXPECT_EQ(ghost->location.X(), 15);
    EXPECT_EQ(ghost->location.Y(), 12);
    // Reaction and maximum hit points are halved, 41 giving 21 and 90 giving 45, and the ghost
    // starts at its full maximum. Mind, spirit, attack and defence are carried over whole.
    EXPECT_EQ(ghost->reaction, 21);
    EXPECT_EQ(ghost->mind, 33);
    EXPECT_EQ(ghost->spirit, 27);
    EXPECT_EQ(ghost->maxHitPoints, 45);
    EXPECT_EQ(ghost->hitPoints, 45);
    EXPECT_EQ(ghost->damage.attack, 17);
    EXPECT_EQ(ghost->defence.defence, 12);
    EXPECT_EQ(f.world.LiveUnits().FindById(ghost->Id()), ghost);
    EXPECT_TRUE(Has(f.notifier.calls, "SendUnitUpdate " + std::to_string(corpse->Id()) + " 0x9"));
    EXPECT_TRUE(
        Has(f.notifier.calls, "SendUnitUpdate " + std::to_string(ghost->Id()) + " 0xBF7FFF7F"));
    EXPECT_TRUE(Has(f.ai.calls, "SetIdleAtPosition " + std::to_string(ghost->Id())));
    EXPECT_TRUE(Has(f.ai.calls, "RegisterGroup"));
    EXPECT_TRUE(f.delivery.shots.empty());

    // The corpse is gone: a second cast there raises nothing.
    Spell(f.world, kSpellControlSpirit).Cast(caster, nullptr, 15, 12);
    EXPECT_EQ(f.red->groups.Count(), groupsBefore + 1);
}

TEST(SpellCast, ASpellWithoutARowIsRefused) {
    for (int id : {0, 40}) {
        CastArena f;
        AwardedUnit& caster = f.Caster(30);
        Spell none(f.world, id);
        // Building the spell has already written a line of its own, so the console is cleared to
        // leave the refusal of the cast by itself.
        f.console.lines.clear();
        none.Cast(caster, nullptr, 12, 12);
        EXPECT_EQ(f.console.lines, std::vector<std::string>{"Invalid spell #" + std::to_string(id) +
                                                            " - can't cast."});
        EXPECT_TRUE(f.delivery.shots.empty());
    }
}

TEST(SpellValues, WhatTheClientShows) {
    CastArena f;
    // The amounts follow from the skill passed in and match a cast's: 50 x 4 / 5 + 20 = 60 for
    // bless and curse, 45 / 2 = 22 for protection, 2 + 40 / 20 = 4 rays. A value that doesn't
    // concern the spell is 0.
    struct Case {
        int spell, skill;
        int prismatic, bless, curse, protection, shield, light, speed, rest;
    } cases[] = {
        {kSpellPrismaticSpray, 100, 7, 0, 0, 0, 0, 0, 0, 0},
        {kSpellPrismaticSpray, 40, 4, 0, 0, 0, 0, 0, 0, 0},
        {kSpellBless, 50, 0, 60, 0, 0, 0, 0, 0, 0},
        {kSpellCurse, 50, 0, 0, 60, 0, 0, 0, 0, 0},
        {kSpellProtectionFromAir, 45, 0, 0, 0, 22, 0, 0, 0, 0},
        {kSpellShield, 45, 0, 0, 0, 0, 7, 0, 0, 0},
        {kSpellDarkness, 65, 0, 0, 0, 0, 0, -3, 0, 0},
        {kSpellHaste, 47, 0, 0, 0, 0, 0, 0, 4, 2},
        {kSpellFreezingCloud, 47, 0, 0, 0, 0, 0, 0, -4, 2},
        {kSpellFireBall, 100, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spell " << c.spell);
        const Spell spell(f.world, c.spell);
        // Starting at -1 shows that SpeedChange writes the rest even for a spell that changes no
        // speed, where 0 is expected.
        int rest = -1;
        EXPECT_EQ(spell.PrismaticRayCount(c.skill), c.prismatic);
        EXPECT_EQ(spell.BlessAmount(c.skill), c.bless);
        EXPECT_EQ(spell.CurseAmount(c.skill), c.curse);
        EXPECT_EQ(spell.ProtectionAmount(c.skill), c.protection);
        EXPECT_EQ(spell.ShieldAmount(c.skill), c.shield);
        EXPECT_EQ(spell.LightChange(c.skill), c.light);
        EXPECT_EQ(spell.SpeedChange(c.skill, &rest), c.speed);
        EXPECT_EQ(rest, c.rest);
    }
}

TEST(SpellIds, OnlyIdsWithARow) {
    CastArena f;
    // The cases sit on both edges of the known ids, 1 and 28, with 0 and a negative id refused
    // like those past the end.
    struct Case {
        int id;
        bool known;
    } cases[] = {{0, false}, {1, true}, {28, true}, {29, false}, {-1, false}, {300, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsKnownSpell(f.world, c.id), c.known) << c.id;
        // Cleared for each case and after IsKnownSpell, so the line counted below is the
        // constructor's.
        f.console.lines.clear();
        const Spell spell(f.world, c.id);
        EXPECT_EQ(spell.staticRow != nullptr, c.known) << c.id;
        EXPECT_EQ(f.console.lines.size(), c.known ? 0u : 1u) << c.id;
    }
    // The console still holds the last case's line, so 300 has to stay last in the table.
    EXPECT_EQ(f.console.lines, std::vector<std::string>{"Invalind spell #300 - no such ID"});
}
