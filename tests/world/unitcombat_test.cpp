// Units fighting: ranges, blows on units and buildings, the attack sequence's phases and the use
// of buildings.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/world/arenafixture.h"
#include "world/lists/itemlist.h"
#include "world/objects/building.h"
#include "world/objects/equipment.h"
#include "world/objects/spell.h"

using world_test::Arena;
using world_test::DrawScript;
using world_test::WearingUnit;

namespace {

// Compares whole strings, id included, so a search for "SendDamage 30" does not count "SendDamage
// 300".
int Count(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

} // namespace

// The distance between the centres is measured in 256ths of a cell, 64 is added and the result is
// rounded down. The same cell would give 64 / 256 = 0, but the range is at least 1. For the large
// unit the distance shrinks by half a cell: (768 - 128 + 64) / 256 = 2. The range is the same from
// both sides.
TEST(CombatRange, ComesFromTheFootprintsCentres) {
    Arena f;
    struct Case {
        int ax, ay, aSize, bx, by, bSize, range;
    } cases[] = {
        {10, 10, 1, 11, 10, 1, 1}, // neighbours
        {10, 10, 1, 11, 11, 1, 1}, // diagonal neighbours
        {10, 10, 1, 10, 10, 1, 1}, // the same cell
        {10, 10, 1, 12, 10, 1, 2}, // (512 + 64) / 256
        {10, 10, 1, 13, 10, 1, 3}, // (768 + 64) / 256
        {10, 10, 1, 10, 14, 1, 4},
        {10, 10, 2, 13, 10, 1, 2}, // a large unit's centre lies half a cell further on
    };
    for (const Case& c : cases) {
        Unit a(f.world, CLocation(c.ax, c.ay, f.map));
        Unit b(f.world, CLocation(c.bx, c.by, f.map));
        a.size = static_cast<BYTE>(c.aSize);
        b.size = static_cast<BYTE>(c.bSize);
        EXPECT_EQ(CombatRange(a, b), c.range) << c.bx << "," << c.by << " size " << c.aSize;
        EXPECT_EQ(CombatRange(b, a), c.range);
    }
    // A neighbour is struck without any flight. From range 2 on the flight takes sub-steps, 3 at
    // range 2 and 5 at range 4, which the attack sequence adds to the preparation.
    EXPECT_EQ(MissileFlight(4), 5);
    EXPECT_EQ(MissileFlight(1), 0);
    EXPECT_EQ(MissileFlight(2), 3);
}

namespace {

// Records the damage it is awarded.
class AwardedUnit : public Unit {
public:
    using Unit::Unit;
    // Replaces the award and does not pass it on, so the test sees what HitUnit reports without
    // anything else happening to the attacker. The unit argument is dropped, and the damage and
    // the spell are kept as a pair.
    void AwardDamage(Unit*, int damage, int spell) override { awards.push_back({damage, spell}); }
    std::vector<std::vector<int>> awards;
};

} // namespace

// Damage, message and award follow different rules. A target within reach loses its 5 points even
// as a corpse, the message goes out for hit points from 0 up before the blow but not for -20, and
// the award is given for the living target but not for the one already at 0.
TEST(HitUnit, TheDamageMessageAndTheAward) {
    struct Case {
        const char* name;
        int hitPoints;
        int x; // of the target
        int after;
        bool message;
        bool award;
    } cases[] = {
        {"a living target", 12, 11, 7, true, true},
        {"a target at 0 dropping to -5 is still shown", 0, 11, -5, true, false},
        {"a corpse at -20 is not", -20, 11, -25, false, false},
        {"a target out of reach is not hit", 12, 13, 12, false, false},
    };
    for (const Case& c : cases) {
        Arena f;
        auto& attacker = f.Make<AwardedUnit>(10, 10, *f.red);
        Unit& target = f.Make(c.x, 10, *f.blue);
        DrawScript picks;
        f.world.Rng().SetSource(&picks);
        // Clearing both records leaves a fixed blow: a minimum of 5 with no span, against a
        // defence that takes nothing off. So 12 becomes exactly 7.
        attacker.damage = DamageRecord{};
        attacker.damage.physicalMin = 5;
        target.defence = DefenceRecord{};
        target.hitPoints = static_cast<short>(c.hitPoints);
        // A blow within reach takes one draw out of 200, scripted here as 101. The target at x 13
        // is at range 3 and gets no script, since the blow ends before anything is drawn. The
        // check of Unused at the end shows that a scripted draw was really asked for.
        if (c.x == 11)
            picks.Pick(101, 200);
        attacker.HitUnit(&target);
        EXPECT_EQ(target.hitPoints, c.after) << c.name;
        EXPECT_EQ(Count(f.notifier.calls, "SendDamage " + std::to_string(target.Id())),
                  c.message ? 1 : 0)
            << c.name;
        const std::vector<std::vector<int>> awards =
            c.award ? std::vector<std::vector<int>>{{5, 0}} : std::vector<std::vector<int>>{};
        EXPECT_EQ(attacker.awards, awards) << c.name;
        EXPECT_TRUE(picks.Unused() == 0u) << c.name;
    }
}

// Breaks one condition at a time. An attacker at exactly 0 hit points can no longer strike,
// although a victim at 0 does not yet count as a kill. A blow of at least 50 would show clearly if
// one got through, and not even a message may go out.
TEST(HitUnit, OnlyOwnedLivingAttackersHitOwnedTargets) {
    struct Case {
        const char* name;
        bool attackerOwned;
        bool targetOwned;
        int attackerHitPoints;
    } cases[] = {
        {"an attacker without owner", false, true, 10},
        {"a target without owner", true, false, 10},
        {"a fallen attacker", true, true, 0},
    };
    for (const Case& c : cases) {
        Arena f;
        Unit& attacker = f.Make(10, 10, *f.red);
        Unit& target = f.Make(11, 10, *f.blue);
        // Make gives each unit an owner, so the owner is taken away afterwards.
        if (!c.attackerOwned)
            attacker.owner.Reset();
        if (!c.targetOwned)
            target.owner.Reset();
        attacker.hitPoints = static_cast<short>(c.attackerHitPoints);
        attacker.damage.physicalMin = 50;
        const int before = target.hitPoints;
        f.world.Rng().SetSource(nullptr);
        attacker.HitUnit(&target);
        EXPECT_EQ(target.hitPoints, before) << c.name;
        EXPECT_EQ(f.notifier.calls, std::vector<std::string>{}) << c.name;
    }
}

TEST(HitBuilding, TheBuildingTakesItsOwnDamage) {
    struct Case {
        int hitPoints;
        int after;
        bool message;
    } cases[] = {{50, 45, true}, {0, -5, true}, {-20, -25, false}};
    // Answers draws with 0, so a span adds nothing and the damage is the minimum.
    world_test::FixedDraw lowest(0);
    for (const Case& c : cases) {
        Arena f;
        Unit& attacker = f.Make(10, 10, *f.red);
        attacker.damage = DamageRecord{};
        // 10 + 0 of a span of 1, less 5: a span of 0 would deal nothing.
        attacker.damage.magicMin = 10;
        attacker.damage.magicSpan = 1;
        f.world.Rng().SetSource(&lowest);
        Building& b =
            *f.world.Buildings().Add(std::make_unique<Building>(f.world, CLocation(11, 10, f.map)));
        b.id = 300;
        b.hitPoints = static_cast<short>(c.hitPoints);
        // Attack looks at what kind of object it is given and takes the building's path here. The
        // blow costs 10 + 0 - 5 = 5 points, so 50 becomes 45 and 0 becomes -5. The message follows
        // the rule for units: shown from 0, not from -20.
        attacker.Attack(&b);
        EXPECT_EQ(b.hitPoints, c.after);
        EXPECT_EQ(Count(f.notifier.calls, "SendDamage 300"), c.message ? 1 : 0) << c.hitPoints;
    }
}

// The same blow as above, but reached through Act and the unit's target, so it covers the
// sequence's own choice between unit and building. TargetUnit is null for a building, and code
// that relied on it alone would miss this target.
TEST(AttackSequence, AUnitWhoseTargetIsABuildingHitsIt) {
    Arena f;
    Unit& attacker = f.Make(10, 10, *f.red);
    attacker.damage = DamageRecord{};
    attacker.damage.magicMin = 10;
    attacker.damage.magicSpan = 1;
    attacker.preparationTime = 0;
    world_test::FixedDraw lowest(0);
    f.world.Rng().SetSource(&lowest);
    Building& b =
        *f.world.Buildings().Add(std::make_unique<Building>(f.world, CLocation(11, 10, f.map)));
    b.id = 300;
    b.hitPoints = 50;
    attacker.target = &b;
    EXPECT_EQ(attacker.TargetUnit(), nullptr) << "a building is no unit";
    attacker.actionCode = kActionAttack;
    // The first Act announces the attack, and the second lands the blow even with a preparation of
    // 0.
    attacker.Act();
    EXPECT_EQ(Count(f.notifier.calls, "SendUnitAttack " + std::to_string(attacker.Id())), 1);
    attacker.Act();
    EXPECT_EQ(b.hitPoints, 45);
    EXPECT_EQ(Count(f.notifier.calls, "SendDamage 300"), 1);
}

TEST(Attack, AnythingButUnitsAndBuildingsIsNotAttacked) {
    Arena f;
    Unit& attacker = f.Make(10, 10, *f.red);
    Item item(f.world);
    // An unknown object is reported by its class name. The null target that follows adds no line,
    // so it is passed over silently.
    attacker.Attack(&item);
    attacker.Attack(nullptr);
    EXPECT_EQ(f.console.lines, std::vector<std::string>{"I don't know how to attack Item"});
}

// The recovery is the unit's own time, plus (weight + 5 for each point of reaction below 30) / 12,
// plus a draw. A weight of 12 and a reaction of 18 give (12 + 60) / 12 = 6. In the third row (100
// + 150) / 12 would be 20, but this part stops at 12. That row's draw of 3 also shows that
// Random(3) can return 3 itself.
TEST(AttackSequence, PhasesRunZeroFiveSevenZeroWithTheRecovery) {
    struct Case {
        int reaction;
        int weight; // of the held weapon; 0: none
        int draw;   // Random(3)
        int recovery;
    } cases[] = {
        {30, 12, 2, 3 + 1 + 2}, // (12 + 0) / 12
        {18, 12, 0, 3 + 6},     // (12 + 60) / 12
        {0, 100, 3, 3 + 12 + 3},
        {30, 0, 1, 3 + 1},
    };
    for (const Case& c : cases) {
        Arena f;
        auto& unit = f.Make<WearingUnit>(10, 10, *f.red);
        Unit& target = f.Make(11, 10, *f.blue);
        DrawScript picks;
        f.world.Rng().SetSource(&picks);
        unit.reaction = static_cast<short>(c.reaction);
        // A weight of 0 leaves the hand empty, so this case covers the recovery without a weapon
        // to read a weight from.
        if (c.weight != 0) {
            unit.weapon = std::make_unique<Weapon>(f.world);
            unit.weapon->weight = static_cast<short>(c.weight);
        }
        unit.preparationTime = 2;
        unit.recoveryTime = 3;
        unit.damage = DamageRecord{};
        unit.target = &target;
        unit.actionCode = kActionAttack;
        // The draws are scripted in the order they are used: first the blow's, then the
        // recovery's. Drawing for the recovery before the blow would break the script.
        picks.Pick(101, 200).Pick(c.draw, 3);

        std::vector<int> phases;
        std::vector<int> ready;
        // The first Act sets the countdown to 2, the second counts, and the third strikes and sets
        // the recovery. With a recovery of 6 that makes 9 Acts: two preparing, six recovering, and
        // the last one idle.
        for (int i = 0; i < 3 + c.recovery; ++i) {
            unit.Act();
            phases.push_back(unit.actionPhase);
            ready.push_back(unit.ready);
            if (i == 2) {
                EXPECT_EQ(unit.countdown, c.recovery) << c.reaction << " " << c.weight;
            }
        }
        std::vector<int> expected{kPhasePreparing, kPhasePreparing};
        expected.insert(expected.end(), static_cast<size_t>(c.recovery), kPhaseRecovering);
        expected.push_back(kPhaseIdle);
        EXPECT_EQ(phases, expected) << c.reaction << " " << c.weight;
        EXPECT_EQ(ready.back(), 1);
        // The unit is not ready from the first Act until it is idle again, so preparing and
        // recovering both count: 6 + 2 = 8 in the first case.
        EXPECT_EQ(std::count(ready.begin(), ready.end(), 0), c.recovery + 2);
        EXPECT_EQ(Count(f.notifier.calls, "SendUnitAttack " + std::to_string(unit.Id())), 1);
        EXPECT_TRUE(picks.Unused() == 0u);
    }
}

TEST(AttackSequence, AMissileFliesBeforeItLands) {
    Arena f;
    Unit& unit = f.Make(10, 10, *f.red);
    Unit& target = f.Make(14, 10, *f.blue);
    unit.preparationTime = 2;
    unit.target = &target;
    unit.actionCode = kActionAttack;
    // The flight has no phase of its own. It is added to the preparation's countdown when the
    // attack starts, so the blow lands after both.
    unit.Act();
    EXPECT_EQ(unit.countdown, 2 + 5) << "range 4 flies 5 sub-steps";
}

TEST(AttackSequence, NoPreparationAndNoFlightStrikesAtTheNextSubStep) {
    Arena f;
    Unit& unit = f.Make(10, 10, *f.red);
    Unit& target = f.Make(11, 10, *f.blue);
    unit.preparationTime = 0;
    unit.recoveryTime = 1;
    unit.target = &target;
    unit.actionCode = kActionAttack;
    unit.Act();
    EXPECT_EQ(unit.actionPhase, kPhasePreparing);
    EXPECT_EQ(unit.countdown, 0);
    unit.Act();
    EXPECT_EQ(unit.actionPhase, kPhaseRecovering);
    EXPECT_EQ(Count(f.notifier.calls, "SendUnitAttack " + std::to_string(unit.Id())), 1);
    // The recovery has a random part, so the loop runs until the unit is idle. The limit of 8
    // makes a sequence that does not end fail the check below instead of hanging.
    for (int i = 0; i < 8 && unit.actionPhase != kPhaseIdle; ++i)
        unit.Act();
    EXPECT_EQ(unit.actionPhase, kPhaseIdle);
    EXPECT_EQ(unit.ready, 1);
}

TEST(AttackSequence, ACastWaitsForItsManaAndEndsWithTheSpellsRecovery) {
    Arena f;
    // The spell is built from its id and takes its cost from the loaded tables, so the test cannot
    // go on without them.
    ASSERT_TRUE(f.loaded);
    Unit& unit = f.Make(10, 10, *f.red);
    DrawScript picks;
    f.world.Rng().SetSource(&picks);
    unit.maxMana = 50;
    unit.AddSpellbook();
    // The book owns the spell, and spellInUse merely refers to it. That is why the reference can
    // stay after the cast.
    unit.spellbook->SetSpell(kSpellFireArrow, std::make_unique<Spell>(f.world, kSpellFireArrow));
    Spell* spell = unit.spellbook->At(kSpellFireArrow);
    ASSERT_GT(spell->manaCost, 0);
    // One point short of the cost. The mana is taken when the preparation starts, not when the
    // spell goes off: after one more point is given, the next Act begins the cast and leaves 0.
    unit.mana = static_cast<short>(spell->manaCost - 1);
    unit.preparationTime = 1;
    unit.recoveryTime = 2;
    unit.spellInUse = spell;
    unit.actionCode = kActionCastAtCell;
    unit.targetX = 12;
    unit.targetY = 12;

    unit.Act();
    EXPECT_EQ(unit.actionPhase, kPhaseIdle) << "too little mana: nothing starts";
    EXPECT_EQ(unit.ready, 1);
    ++unit.mana;
    unit.Act();
    EXPECT_EQ(unit.actionPhase, kPhasePreparing);
    EXPECT_EQ(unit.mana, 0);
    // A cast draws for its recovery as a blow does. With a draw of 0 and no weapon, what remains
    // is the unit's 2 plus the spell's own recovery.
    picks.Pick(0, 3);
    unit.Act();
    EXPECT_EQ(unit.actionPhase, kPhaseRecovering);
    EXPECT_EQ(unit.countdown, 2 + spell->RecoveryTime());
    EXPECT_EQ(unit.spellInUse.Get(), spell) << "a spell of the book stays in use";
}

// The spell in use is left unset, as it would be if its owner had been deleted. Both before the
// start and during the preparation, Act then clears the action and the order and makes the unit
// ready again. A unit left with ready at 0 could not start anything else.
TEST(AttackSequence, ACastWhoseSpellIsGoneIsCancelled) {
    for (const int phase : {kPhaseIdle, kPhasePreparing}) {
        Arena f;
        Unit& unit = f.Make(10, 10, *f.red);
        unit.actionCode = kActionCastAtUnit;
        unit.actionPhase = phase;
        unit.ready = 0;
        unit.countdown = 1;
        unit.orderCode = 5;
        unit.Act();
        EXPECT_EQ(unit.actionCode, kActionIdle) << phase;
        EXPECT_EQ(unit.actionPhase, kPhaseIdle) << phase;
        EXPECT_EQ(unit.ready, 1) << phase;
        EXPECT_EQ(unit.orderCode, 0) << phase;
    }
}

// The shop is recognised by its class, since its type code here is 0, and the others by their
// codes. With connections that can be dropped, the exit sends no message and stamps the owner with
// the current round, 77, instead.
TEST(UseBuilding, ShopExitDoorsAndWells) {
    struct Case {
        const char* name;
        bool shop;
        int typeCode;
        bool drops;
        std::vector<std::string> calls;
    } cases[] = {
        {"a shop opens on the owner's screen", true, 0, false, {"SendSignal 131"}},
        {"the exit saves the hero", false, 66, false, {"SendHeroSaved 1"}},
        {"the exit over TCP/IP drops the player", false, 66, true, {}},
        {"a door opens", false, 28, false, {"SendTokenChange 300 0"}},
    };
    for (const Case& c : cases) {
        Arena f;
        Unit& unit = f.Make(10, 10, *f.red);
        std::unique_ptr<Building> made =
            c.shop ? std::make_unique<Shop>(f.world, CLocation(9, 9, f.map))
                   : std::make_unique<Building>(f.world, CLocation(9, 9, f.map));
        Building& b = *f.world.Buildings().Add(std::move(made));
        b.id = 300;
        b.typeCode = static_cast<WORD>(c.typeCode);
        b.hitPoints = 0;
        f.host.dropsConnections = c.drops;
        f.world.roundCounter = 77;
        unit.actionCode = kActionUseBuilding;
        // Making the units and the building may already have sent messages; clearing them leaves
        // those of this one Act.
        f.notifier.calls.clear();
        unit.Act();
        EXPECT_EQ(f.notifier.calls, c.calls) << c.name;
        EXPECT_EQ(f.red->leaveStamp, c.drops ? 77 : 0) << c.name;
        // A door uses its hit points as its state, 1 for open and 0 for closed. The action code
        // stays set after the first Act, so the second uses the same door again without a new
        // order.
        if (c.typeCode == 28) {
            EXPECT_EQ(b.hitPoints, 1);
            unit.Act();
            EXPECT_EQ(b.hitPoints, 0) << "and closes again";
        }
    }
}

// A well's hit points are the number of potions left. Two Acts take it from 2 to 0, and the third
// finds it empty, changes nothing and sends no message. Type code 15 raises hit points and 16
// mana.
TEST(UseBuilding, APotionWellHandsOutPotionsWhileItHasAny) {
    struct Case {
        int typeCode;
        short Unit::*field;
    } cases[] = {{15, &Unit::hitPoints}, {16, &Unit::mana}};
    for (const Case& c : cases) {
        Arena f;
        ASSERT_TRUE(f.loaded);
        Unit& unit = f.Make(10, 10, *f.red);
        unit.hitPoints = 10;
        // The maximums are set well above the starting values so that the second potion still has
        // room to add something. At a full maximum the strict comparisons below would fail.
        unit.maxHitPoints = 300;
        unit.mana = 0;
        unit.maxMana = 300;
        Building& well =
            *f.world.Buildings().Add(std::make_unique<Building>(f.world, CLocation(11, 11, f.map)));
        well.id = 300;
        well.typeCode = static_cast<WORD>(c.typeCode);
        well.hitPoints = 2;
        unit.actionCode = kActionUseBuilding;
        std::vector<int> left;
        // Holds the value before the first Act, so values[i + 1] belongs to left[i].
        std::vector<int> values{unit.*c.field};
        for (int i = 0; i < 3; ++i) {
            unit.Act();
            left.push_back(well.hitPoints);
            values.push_back(unit.*c.field);
        }
        EXPECT_EQ(left, (std::vector<int>{1, 0, 0})) << c.typeCode;
        EXPECT_LT(values[0], values[1]) << c.typeCode;
        EXPECT_LT(values[1], values[2]) << c.typeCode;
        EXPECT_EQ(values[2], values[3]) << "an empty well gives nothing";
        EXPECT_EQ(Count(f.notifier.calls, "SendTokenChange 300 0"), 2) << c.typeCode;
    }
}
