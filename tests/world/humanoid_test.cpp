// Humanoids: the experience tables, every value derived from the statistics, equipment and
// effects, and wearing equipment that gives everything back when it comes off.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/world/tablesfixture.h"
#include "world/lists/itemlist.h"
#include "world/objects/effect.h"
#include "world/objects/equipment.h"
#include "world/objects/human.h"
#include "world/objects/humanoid.h"

using world_test::SampleWorld;

namespace {

class Humanoids : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(f.loaded) << "the build writes World/Data/Data.bin"; }

    // A human kind with the own statistics given and its hit points and mana full.
    std::unique_ptr<Humanoid> Make(int body, int reaction, int mind, int spirit,
                                   bool manaCaster = false) {
        auto h = std::make_unique<Humanoid>(f.world);
        h->typeCode = 33;
        h->SetOwnStatistics(body, reaction, mind, spirit);
        if (manaCaster) {
            h->maxMana = 1;
            h->AddSpellbook();
        }
        h->Recalc();
        h->hitPoints = h->maxHitPoints;
        h->mana = h->maxMana;
        return h;
    }

    SampleWorld f;
};

// What a humanoid's records and values are; equal states compare equal.
struct State {
    std::vector<long> values;
    DamageRecord damage, baseDamage;
    DefenceRecord defence;
    ModifierRecord modifiers;
    friend bool operator==(const State&, const State&) = default;
};

void PrintTo(const State& s, std::ostream* os) {
    for (long v : s.values)
        *os << v << " ";
    *os << "(and the records)";
}

State StateOf(const Humanoid& h) {
    return {{h.body, h.reaction, h.mind, h.spirit, h.OwnStatistic(kStatBody),
             h.OwnStatistic(kStatSpirit), h.speed, h.equippedWeight, h.load, h.capacity,
             h.hitPoints, h.maxHitPoints, h.mana, h.maxMana, h.vision, h.reach, h.preparationTime,
             h.recoveryTime, h.moveState.turnRate},
            h.damage,
            h.baseDamage,
            h.defence,
            h.modifiers};
}

} // namespace

TEST(SkillExperience, ThresholdsAndTheLevelsTheyReach) {
    struct Case {
        int level, threshold;
    } thresholds[] = {{0, 0}, {1, 100}, {2, 210}, {10, 1593}, {11, 1853}, {100, 13779612}};
    for (const Case& c : thresholds)
        EXPECT_EQ(SkillExperience(c.level), c.threshold) << c.level;
    EXPECT_EQ(SkillExperience(400), 2147483647) << "held to 32 bits";

    struct Reach {
        int experience, level;
    } levels[] = {{-5, 0}, {0, 0}, {99, 0}, {100, 1}, {900, 6}, {1593, 9}, {1594, 10}};
    for (const Reach& c : levels)
        EXPECT_EQ(SkillLevelOf(c.experience), c.level) << c.experience;
}

// A swordsman and a mage of the sample tables with what they wear, worked out by hand.
TEST_F(Humanoids, RecalcGivesEveryValueOfAFighterAndAMage) {
    Human fighter(f.world, CLocation(), "Swordsman");
    Human mage(f.world, CLocation(), "Mage");
    ASSERT_TRUE(f.console.lines.empty());
    struct Value {
        const char* name;
        long (*of)(const Human&);
        long fighter, mage;
    } values[] = {
        // Experience: the thresholds of skills 15 and 20; 5, 30, 26, 26, 15 and 15.
        {"experience", [](const Human& h) -> long { return h.experience; }, 8904, 45249},
        // h = body x (f + 1) + L11(experience / 5000 + 1) x (f + 1), x (1.1^body / 100 + 1).
        {"maximum hit points", [](const Human& h) -> long { return h.maxHitPoints; }, 107, 54},
        {"maximum mana", [](const Human& h) -> long { return h.maxMana; }, 0, 185},
        {"vision", [](const Human& h) -> long { return h.vision; }, 1536, 1689},
        {"capacity", [](const Human& h) -> long { return h.capacity; }, 351, 251},
        {"speed", [](const Human& h) -> long { return h.speed; }, 18, 17},
        {"turn rate", [](const Human& h) -> long { return h.moveState.turnRate; }, 18, 17},
        {"load", [](const Human& h) -> long { return h.load; }, 34, 11},
        // 1.1^body / 20 + skill / 5 and the sword's 4 + 5.
        {"physical minimum", [](const Human& h) -> long { return h.damage.physicalMin; }, 9, 0},
        {"physical span", [](const Human& h) -> long { return h.damage.physicalSpan; }, 6, 0},
        // (1.1^body + 1.1^reaction) / 5 + skill x 3 + the sword's 10; the staff adds skill 0.
        {"attack", [](const Human& h) -> long { return h.damage.attack; }, 79, 9},
        {"magic range",
         [](const Human& h) -> long { return h.damage.magicMin * 100 + h.damage.magicSpan; }, 0,
         203},
        {"magic element", [](const Human& h) -> long { return h.damage.magicElement; }, 0,
         kElementFire},
        // Reaction / 3 and the pieces' defence.
        {"defence", [](const Human& h) -> long { return h.defence.defence; }, 20, 9},
        {"absorption", [](const Human& h) -> long { return h.defence.absorption; }, 1, 0},
        {"fire resistance",
         [](const Human& h) -> long { return h.defence.resistances[kElementFire]; }, 10, 20},
        {"blade or fire skill", [](const Human& h) -> long { return h.damage.skills[1]; }, 20, 30},
        {"worth", [](const Human& h) -> long { return h.value; }, 57, 446},
        {"mana reserve", [](const Human& h) -> long { return h.manaReserve; }, 0, 185},
    };
    for (const Value& v : values) {
        EXPECT_EQ(v.of(fighter), v.fighter) << v.name;
        EXPECT_EQ(v.of(mage), v.mage) << v.name;
    }
    // Recalc depends on nothing but what it derives from.
    const State before = StateOf(mage);
    mage.Recalc();
    EXPECT_EQ(StateOf(mage), before);
}

TEST_F(Humanoids, SpeedComesFromReactionAndTheLoad) {
    struct Case {
        int reaction;
        WORD typeCode;
        int loads; // equipped weight in capacities (body 30: 301)
        short speed;
    } cases[] = {
        {40, 33, 0, 20}, {40, 33, 1, 19}, {40, 33, 10, 10}, {40, 33, 14, 6}, {40, 33, 20, 6},
        {11, 33, 0, 11}, {12, 33, 0, 14}, {5, 33, 3, 5},    {40, 19, 0, 30}, {40, 21, 2, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "reaction " << c.reaction << " kind " << c.typeCode << " load " << c.loads);
        auto h = Make(30, c.reaction, 30, 30);
        ASSERT_EQ(h->capacity, 301);
        h->typeCode = c.typeCode;
        h->equippedWeight = static_cast<short>(c.loads * 301);
        h->Recalc();
        EXPECT_EQ(h->speed, c.speed);
        EXPECT_EQ(h->moveState.turnRate, c.speed);
    }
}

// Own statistics stop at 50; what equipment adds goes on top, up to 100.
TEST_F(Humanoids, StatisticsAreTheOwnValuesAndWhatIsWorn) {
    auto h = Make(56, 30, 30, 30);
    EXPECT_EQ(h->body, 50);
    EXPECT_EQ(h->OwnStatistic(kStatBody), 50);
    Effect potion(f.world, "body=3");
    potion.durationKind = kEffectSingleUse;
    h->SetOwnStatistics(45, 30, 30, 30);
    potion.Apply(*h);
    EXPECT_EQ(h->OwnStatistic(kStatBody), 48) << "a potion's gain is the humanoid's own";
    potion.Apply(*h);
    EXPECT_EQ(h->body, 50);
    EXPECT_EQ(h->modifiers.statistics[kStatBody], 0);
    Effect ring(f.world, "body=70");
    ring.Apply(*h);
    EXPECT_EQ(h->body, 100);
    ring.Remove(*h);
    EXPECT_EQ(h->body, 50);
}

// Pieces whose magic is cut by a limit (statistics and skills at 100, resistances at their
// cap, a speed that stops at 0), put on and taken off in any order: the humanoid is exactly
// as it was.
TEST_F(Humanoids, TakingEquipmentOffRestoresEverythingEvenAtTheLimits) {
    const char* pieces[] = {
        "Iron Ring {body=60, reaction=60, skillblade=20, protectionfire=90}",
        "Silver Amulet {body=30, spirit=-20, skillblade=40, health=20, scanrange=3}",
        "Iron Helmet {protectionfire=40, defence=-50, healthmax=-30, speed=-40}",
        "Iron Axe {skillaxe=90, mind=70, absorbtion=-9}",
        "Iron Round Shield {spirit=90, protectionwater=80, damagefire=3-7}",
    };
    for (const bool manaCaster : {false, true}) {
        SCOPED_TRACE(manaCaster ? "mana caster" : "fighter");
        auto h = Make(50, 45, 40, 30, manaCaster);
        h->damage.skills[1] = 70;
        h->damage.skills[2] = 95;
        h->SyncExperience();
        h->Recalc();
        h->hitPoints = static_cast<short>(h->maxHitPoints - 25);
        h->bag->totalWeight = 4000;
        h->Recalc();
        const State before = StateOf(*h);

        std::vector<Item*> worn;
        for (const char* text : pieces) {
            std::unique_ptr<Item> item;
            if (std::string(text).find("Shield") != std::string::npos)
                item = std::make_unique<Shield>(f.world, text);
            else if (std::string(text).find("Axe") != std::string::npos)
                item = std::make_unique<Weapon>(f.world, text);
            else
                item = std::make_unique<Armor>(f.world, text);
            worn.push_back(item.get());
            ASSERT_EQ(h->PutOn(std::move(item)), nullptr) << text;
        }
        EXPECT_EQ(h->body, 100);
        EXPECT_EQ(h->damage.skills[kSkillBlade], manaCaster ? 70 : 100);
        EXPECT_EQ(h->defence.resistances[kElementFire], 100);
        EXPECT_EQ(h->defence.absorption, 0);
        EXPECT_EQ(h->defence.defence, 0);
        EXPECT_EQ(h->speed, 0);

        // A plain piece whose defence the limit at 0 swallows.
        const State withAll = StateOf(*h);
        auto boots = std::make_unique<Armor>(f.world, "Iron Gauntlets");
        Armor* raw = boots.get();
        ASSERT_GT(raw->defence.defence, 0);
        ASSERT_EQ(h->PutOn(std::move(boots)), nullptr);
        EXPECT_EQ(h->defence.defence, 0);
        ASSERT_NE(h->TakeOff(raw), nullptr);
        EXPECT_EQ(StateOf(*h), withAll);

        // Off in another order than they went on.
        for (int i : {2, 0, 4, 1, 3}) {
            std::unique_ptr<Item> off = h->TakeOff(worn[static_cast<size_t>(i)]);
            ASSERT_NE(off, nullptr) << pieces[i];
        }
        EXPECT_EQ(StateOf(*h), before);
    }
    EXPECT_TRUE(f.console.lines.empty());
}

TEST_F(Humanoids, EquipmentGoesToTheBagOrAListAndComesBackFromOne) {
    Human knight(f.world, CLocation(), "Knight");
    ASSERT_NE(knight.weapon, nullptr);
    ASSERT_NE(knight.shield, nullptr);
    const State dressed = StateOf(knight);

    knight.TakeOffAll();
    EXPECT_EQ(knight.bag->Count(), 4) << "the armour, not the hands";
    EXPECT_NE(knight.weapon, nullptr);
    for (const auto& slot : knight.equipment)
        EXPECT_EQ(slot, nullptr);

    auto back = std::make_unique<ItemList>();
    back->MergeFrom(std::move(knight.bag));
    knight.bag = std::make_unique<ItemList>();
    knight.PutOnAllFrom(*back);
    EXPECT_EQ(back->Count(), 0);
    EXPECT_EQ(StateOf(knight), dressed);

    ItemList all;
    knight.TakeOffEverythingInto(all);
    EXPECT_EQ(all.Count(), 6);
    EXPECT_EQ(knight.weapon, nullptr);
    EXPECT_EQ(knight.shield, nullptr);
    knight.PutOnAllFrom(all);
    EXPECT_EQ(StateOf(knight), dressed);
}

// A human of the sample rows: all of its row's equipment taken off leaves it as the same row
// built without equipment, and put on again (and healed) as it was built. The mage's staff
// carries magic that only a mana caster takes, so the row must be a mana caster before it
// dresses.
TEST_F(Humanoids, AHumansRowEquipmentComesOffAndOnAgainExactly) {
    StaticTable<HumanLine>& humans = f.tables.humans;
    humans[humans.FindByName("Mage")].items[0] =
        "Wood Staff {skillfire=5, manamax=10, spirit=4, speed=-30}";
    humans[humans.FindByName("Knight")].items[2] = "Iron Helmet {body=40, protectionfire=90}";
    for (const char* row : {"Knight", "Mage", "Battle Mage", "Crossbowman", "Priest"}) {
        SCOPED_TRACE(row);
        Human dressed(f.world, CLocation(), row);
        const Human bare(f.world, CLocation(), row, {.noEquipment = true});
        ASSERT_NE(dressed.weapon, nullptr);
        const State built = StateOf(dressed);

        ItemList all;
        dressed.TakeOffEverythingInto(all);
        EXPECT_EQ(StateOf(dressed), StateOf(bare));
        dressed.PutOnAllFrom(all);
        dressed.hitPoints = dressed.maxHitPoints;
        dressed.mana = dressed.maxMana;
        EXPECT_EQ(StateOf(dressed), built);
    }
    EXPECT_TRUE(f.console.lines.empty());
}
