// Effects on units: attaching, renewing, ticking, ending, and direct damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/world/tablesfixture.h"
#include "tests/world/unitstate.h"
#include "world/lists/unitgroup.h"
#include "world/objects/building.h"
#include "world/objects/effect.h"
#include "world/objects/effecttext.h"
#include "world/objects/humanoid.h"
#include "world/objects/item.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"

using world_test::DrawScript;
using world_test::SampleWorld;
using world_test::Side;
using world_test::StateOf;
using world_test::UnitState;

namespace {

// A unit that records the damage it is credited with.
class CreditedUnit : public Unit {
public:
    using Unit::Unit;
    void AwardDamage(Unit* target, int damage, int spell) override {
        awards.push_back({target ? target->Id() : 0, damage, spell});
    }
    std::vector<std::vector<int>> awards;
};

class Effects : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(f.loaded) << "the build writes World/Data/Data.bin"; }

    // An effect the spell made from the text (a plain one for an empty text).
    std::unique_ptr<Effect> MadeBy(int spell, const std::string& text) {
        auto e = std::make_unique<Effect>(f.world, text);
        e->kind = static_cast<BYTE>(spell);
        e->typeCode = static_cast<WORD>(spell * 2 + 8);
        return e;
    }
    // A timed effect of the spell with the amount and duration.
    std::unique_ptr<Effect> Timed(int spell, const std::string& text, int duration) {
        std::unique_ptr<Effect> e = MadeBy(spell, text);
        e->durationKind = kEffectTimed;
        e->SetDuration(static_cast<WORD>(duration));
        return e;
    }
    // A plain unit with room in its hit points.
    std::unique_ptr<CreditedUnit> MakeUnit(WORD id) {
        auto u = std::make_unique<CreditedUnit>(f.world);
        u->id = id;
        u->maxHitPoints = 60;
        u->hitPoints = 20;
        return u;
    }

    SampleWorld f;
};

} // namespace

// What attaching does with each duration kind: timed and continuous effects stay as a copy,
// permanent and single-use ones are applied once (a single use as no lasting change), charges do
// nothing; only units are affected.
TEST_F(Effects, AttachingByDurationKind) {
    struct Case {
        const char* text;
        int kept, body, bodyChange;
        const char* update;
    } cases[] = {
        {"body=3", 0, 33, 3, "SendUnitUpdate 5 0x20001301"},
        {"body=3:singleuse", 0, 33, 0, "SendUnitUpdate 5 0x20001301"},
        {"body=3:duration 2", 1, 33, 3, "SendUnitUpdate 5 0x20001301"},
        {"body=3:continuous 2", 1, 33, 3, "SendUnitUpdate 5 0x20001301"},
        {"body=3:charges 2", 0, 30, 0, "SendUnitUpdate 5 0x0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        f.notifier.calls.clear();
        std::unique_ptr<Unit> unit = MakeUnit(5);
        Effect effect(f.world, c.text);
        effect.Attach(*unit);
        EXPECT_EQ(unit->effects.Count(), c.kept);
        EXPECT_EQ(unit->body, c.body);
        EXPECT_EQ(unit->modifiers.statistics[kStatBody], c.bodyChange);
        EXPECT_EQ(f.notifier.calls, std::vector<std::string>{c.update});
        if (Effect* copy = unit->effects.Head()) {
            EXPECT_NE(copy, &effect);
            EXPECT_TRUE(copy->Equals(effect));
        }
    }

    Building building(f.world, CLocation());
    const short before = building.hitPoints;
    f.notifier.calls.clear();
    Timed(kSpellCurse, "tohit=-5", 32)->Attach(building);
    EXPECT_TRUE(building.effects.IsEmpty());
    EXPECT_EQ(building.hitPoints, before);
    EXPECT_TRUE(f.notifier.calls.empty());
}

// Whichever comes first, the second ends it and does not stay; other effects are not touched.
TEST_F(Effects, BlessAndCurseEndEachOther) {
    const int spells[][2] = {{kSpellCurse, kSpellBless}, {kSpellBless, kSpellCurse}};
    for (const auto& [first, second] : spells) {
        SCOPED_TRACE(testing::Message() << first << " then " << second);
        std::unique_ptr<Unit> unit = MakeUnit(5);
        Timed(kSpellShield, "defence=5", 64)->Attach(*unit);
        Timed(first, first == kSpellCurse ? "tohit=-5" : "tohit=5", 160)->Attach(*unit);
        EXPECT_NE(unit->modifiers.damage.attack, 0);
        EXPECT_TRUE(unit->HasEffectKind(first));
        f.notifier.calls.clear();

        Timed(second, "", 160)->Attach(*unit);
        EXPECT_EQ(unit->modifiers.damage.attack, 0) << "the first is taken back";
        EXPECT_FALSE(unit->HasEffectKind(first));
        EXPECT_FALSE(unit->HasEffectKind(second));
        ASSERT_EQ(unit->effects.Count(), 1);
        EXPECT_EQ(unit->effects.Head()->MadeBySpell(), kSpellShield);
        EXPECT_TRUE(unit->HasEffectKind(kSpellShield));
        EXPECT_EQ(f.notifier.calls,
                  (std::vector<std::string>{"SendObjectName2 5", "SendUnitUpdate 5 0x100"}));
    }
}

// A second effect of the same spell and modifier renews the first: a timed one takes the new
// amount and duration (applied once, not twice), a continuous one only the new duration.
TEST_F(Effects, ASecondEffectRenewsTheFirst) {
    struct Case {
        int kind;
        int speed, amount, duration;
    } cases[] = {
        {kEffectTimed, 10 - 3, -3, 80},
        {kEffectContinuous, 10 - 2, -2, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<Unit> unit = MakeUnit(5);
        std::unique_ptr<Effect> first = MadeBy(kSpellSlow, "speed=-2:duration 15");
        first->durationKind = static_cast<BYTE>(c.kind);
        first->Attach(*unit);
        std::unique_ptr<Effect> second = MadeBy(kSpellSlow, "speed=-3:duration 5");
        second->durationKind = static_cast<BYTE>(c.kind);
        f.notifier.calls.clear();
        second->Attach(*unit);
        ASSERT_EQ(unit->effects.Count(), 1);
        const Effect& kept = *unit->effects.Head();
        EXPECT_EQ(unit->speed, c.speed);
        EXPECT_EQ(kept.Amount(), c.amount);
        EXPECT_EQ(kept.Duration(), c.duration);
        EXPECT_EQ(f.notifier.calls[0], "SendObjectName 5 0") << "each start is announced";
    }
}

// A continuous effect applies when attached and again at durations 16 and 8; it ends when the
// duration reaches 0, keeping what it did.
TEST_F(Effects, AContinuousEffectAppliesAgainAtMultiplesOf8) {
    std::unique_ptr<Unit> unit = MakeUnit(5);
    std::unique_ptr<Effect> effect = MadeBy(kSpellHaste, "health=1:continuous 1");
    effect->SetDuration(17);
    effect->Attach(*unit);
    f.notifier.calls.clear();
    std::vector<int> hitPoints;
    for (int tick = 0; tick < 18; ++tick) {
        unit->TickEffects();
        hitPoints.push_back(unit->hitPoints);
    }
    EXPECT_EQ(hitPoints, (std::vector<int>{21, 22, 22, 22, 22, 22, 22, 22, 22, 23, 23, 23, 23, 23,
                                           23, 23, 23, 23}));
    EXPECT_TRUE(unit->effects.IsEmpty());
    EXPECT_FALSE(unit->HasEffectKind(kSpellHaste));
    EXPECT_EQ(f.notifier.calls,
              (std::vector<std::string>{"SendUnitUpdate 5 0x1", "SendUnitUpdate 5 0x1",
                                        "SendObjectName2 5"}));
}

// The duration counts down once per tick and the effect ends at 0, taking its change back; a
// duration of 0 has run out already; from 9601 up it never runs out.
TEST_F(Effects, DurationsRunOutExceptEndlessOnes) {
    struct Case {
        int duration;
        int endsAt; // 0: never
    } cases[] = {{1, 1}, {0, 1}, {40, 40}, {9600, 9600}, {9601, 0}, {65535, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        std::unique_ptr<Unit> unit = MakeUnit(5);
        Timed(kSpellHaste, "speed=2", c.duration)->Attach(*unit);
        ASSERT_EQ(unit->speed, 12);
        int endedAt = 0;
        for (int tick = 1; tick <= 12000 && endedAt == 0; ++tick) {
            unit->TickEffects();
            if (unit->effects.IsEmpty())
                endedAt = tick;
        }
        EXPECT_EQ(endedAt, c.endsAt);
        EXPECT_EQ(unit->speed, c.endsAt ? 10 : 12);
        if (const Effect* left = unit->effects.Head()) {
            EXPECT_EQ(left->Duration(), c.duration);
        }
    }
}

// Every effect a spell leaves on a unit gives back exactly what it changed when it runs out, on
// creatures, fighters and mages, also where the unit's speed change is already large.
TEST_F(Effects, EndingASpellsEffectRestoresTheUnit) {
    using Maker = std::function<std::unique_ptr<Unit>()>;
    struct Target {
        const char* what;
        Maker make;
    };
    const auto humanoid = [this](bool mage, int speedChange) {
        auto u = std::make_unique<Humanoid>(f.world);
        u->typeCode = 33;
        if (mage) {
            u->maxMana = 40;
            u->AddSpellbook();
        }
        u->modifiers.speed = static_cast<short>(speedChange);
        u->Recalc();
        u->hitPoints = 20;
        return u;
    };
    const Target targets[] = {
        {"a creature", [this] { return std::unique_ptr<Unit>(MakeUnit(5)); }},
        {"a fighter", [&] { return humanoid(false, 0); }},
        {"a mage", [&] { return humanoid(true, 0); }},
        {"a fighter fast from its equipment", [&] { return humanoid(false, 27); }},
    };
    const auto& spells = f.tables.spells;
    int lasting = 0;
    for (int id = 1; id < spells.Count(); ++id) {
        const SpellLine& row = spells[id];
        if (row.Value(SpellColumn::Hangs) != 2)
            continue;
        std::unique_ptr<Effect> effect = MadeBy(id, row.text);
        if (effect->durationKind == kEffectContinuous)
            continue; // its damage is not given back
        ++lasting;
        if (row.text.empty()) {
            effect->durationKind = kEffectTimed;
            effect->SetDuration(48);
        }
        SCOPED_TRACE(row.name);
        for (const Target& t : targets) {
            SCOPED_TRACE(t.what);
            std::unique_ptr<Unit> unit = t.make();
            const UnitState before = StateOf(*unit);
            effect->Attach(*unit);
            EXPECT_TRUE(unit->HasEffectKind(id));
            for (int tick = 0; tick < 0x10000 && !unit->effects.IsEmpty(); ++tick)
                unit->TickEffects();
            EXPECT_EQ(StateOf(*unit), before);
        }
    }
    EXPECT_GE(lasting, 10) << "the sample spells leave effects";
    EXPECT_TRUE(f.console.lines.empty());
}

// Poison eased by 50% water resistance; the damage is credited to a caster that is alive, and to
// no caster once it is dead or gone.
TEST_F(Effects, PoisonCreditsOnlyALiveCaster) {
    enum CasterState { kAlive, kDead, kGone };
    struct Case {
        CasterState state;
        int resistance, hitPoints;
        std::vector<std::vector<int>> awards;
    } cases[] = {
        {kAlive, 0, 20 - 2 - 2, {{5, 2, kSpellPoisonCloud}, {5, 2, kSpellPoisonCloud}}},
        {kAlive, 50, 20 - 1 - 1, {{5, 1, kSpellPoisonCloud}, {5, 1, kSpellPoisonCloud}}},
        {kDead, 50, 20 - 1 - 1, {}},
        {kGone, 50, 20 - 1 - 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.resistance);
        f.notifier.calls.clear();
        std::unique_ptr<Unit> target = MakeUnit(5);
        target->defence.resistances[kElementWater] = static_cast<short>(c.resistance);
        std::unique_ptr<CreditedUnit> caster = MakeUnit(9);
        CreditedUnit* credited = caster.get();
        std::unique_ptr<Effect> poison = MadeBy(kSpellPoisonCloud, "health=-2:continuous 1");
        poison->SetDuration(9);
        poison->caster = caster.get();
        if (c.state == kDead)
            caster->hitPoints = -1;
        if (c.state == kGone)
            caster.reset();
        poison->Attach(*target); // applies once
        for (int tick = 0; tick < 9; ++tick)
            target->TickEffects(); // applies at 8
        EXPECT_EQ(target->hitPoints, c.hitPoints);
        EXPECT_TRUE(target->effects.IsEmpty());
        if (caster) {
            EXPECT_EQ(credited->awards, c.awards);
        }
        EXPECT_EQ(std::count(f.notifier.calls.begin(), f.notifier.calls.end(), "SendDamage 5"), 2);
    }
}

// Direct damage is dealt when attached and nothing of it stays: a unit loses what it takes (the
// caster of a spell's damage credited), a building what it takes down to 0, other tokens
// nothing.
TEST_F(Effects, DirectDamageIsDealtOnAttach) {
    enum Target { kUnit, kBuilding, kItem };
    struct Case {
        const char* what;
        Target target;
        int spell, resistance, hitPoints;
        bool casterGone;
        int after;
        std::vector<std::vector<int>> awards;
        std::vector<std::string> calls;
    } cases[] = {
        {"a spell's damage",
         kUnit,
         kSpellFireArrow,
         50,
         20,
         false,
         15,
         {{5, 5, 1}},
         {"SendDamage 5"}},
        {"a plain damage", kUnit, 0, 50, 20, false, 15, {}, {"SendDamage 5"}},
        {"all resisted", kUnit, kSpellFireArrow, 100, 20, false, 20, {}, {}},
        {"the caster gone", kUnit, kSpellFireArrow, 0, 20, true, 10, {}, {"SendDamage 5"}},
        {"a building", kBuilding, kSpellFireArrow, 0, 50, false, 45, {}, {"SendDamage 5"}},
        {"a weak building", kBuilding, kSpellFireArrow, 0, 3, false, 0, {}, {"SendDamage 5"}},
        {"an item", kItem, kSpellFireArrow, 0, 50, false, 50, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CreditedUnit> caster = MakeUnit(9);
        auto owner = std::make_unique<Player>(f.world);
        caster->owner = owner.get();
        std::unique_ptr<CreditedUnit> unit = MakeUnit(5);
        unit->defence.resistances[kElementFire] = static_cast<short>(c.resistance);
        Building building(f.world, CLocation());
        building.id = 5;
        building.hitPoints = static_cast<short>(c.hitPoints);
        Item item(f.world);
        Token& target = c.target == kUnit       ? static_cast<Token&>(*unit)
                        : c.target == kBuilding ? static_cast<Token&>(building)
                                                : item;

        Effect_DirectDamage damage(f.world);
        // A building takes min + Random(span) - 5, and a span of 0 deals it nothing.
        damage.SetDamage(10, c.target == kBuilding ? 1 : 0, kElementFire);
        damage.kind = static_cast<BYTE>(c.spell);
        damage.caster = caster.get();
        const Effect_DirectDamage copy(damage);
        EXPECT_EQ(copy.damage, damage.damage);
        EXPECT_EQ(copy.caster.Get(), caster.get());
        CreditedUnit* credited = caster.get();
        if (c.casterGone)
            caster.reset();

        f.notifier.calls.clear();
        DrawScript draws;
        if (c.target == kUnit)
            draws.Pick(100, 200); // the hit roll: r = 0
        else if (c.target == kBuilding)
            draws.Pick(0, 1);
        f.world.Rng().SetSource(&draws);
        damage.Attach(target);
        f.world.Rng().SetSource(nullptr);
        EXPECT_EQ(draws.Unused(), 0u);
        EXPECT_TRUE(target.effects.IsEmpty());
        EXPECT_EQ(c.target == kUnit ? unit->hitPoints : building.hitPoints, c.after);
        EXPECT_EQ(f.notifier.calls, c.calls);
        if (caster) {
            EXPECT_EQ(credited->awards, c.awards);
        }
    }
}

// A unit that dies ends its timed and continuous effects, endless ones too: their changes are
// taken back and each spell's end is announced.
TEST_F(Effects, ADyingUnitsEffectsEnd) {
    Side side(f.world, 3, 0, {7});
    world_test::ScriptedUnit& unit = *side.units[0];
    unit.onAct = [](world_test::ScriptedUnit& u) { u.actionCode = kActionDead; };
    const short speed = unit.speed;
    Timed(kSpellHaste, "speed=2", 9601)->Attach(unit);
    std::unique_ptr<Effect> poison = MadeBy(kSpellPoisonCloud, "health=-2:continuous 1");
    poison->Attach(unit);
    Timed(kSpellBless, "", 48)->Attach(unit);
    ASSERT_EQ(unit.effects.Count(), 3);
    const short hitPoints = unit.hitPoints;
    f.notifier.calls.clear();

    f.world.LiveUnits().ActAll(f.world.Corpses());
    ASSERT_TRUE(f.world.Corpses().Contains(&unit));
    EXPECT_TRUE(unit.effects.IsEmpty());
    EXPECT_EQ(unit.speed, speed);
    EXPECT_EQ(unit.hitPoints, hitPoints) << "the poison does not strike again";
    EXPECT_EQ(unit.activeEffectKinds, 0u);
    EXPECT_EQ(std::count(f.notifier.calls.begin(), f.notifier.calls.end(), "SendObjectName2 7"), 3);
}
