// Two sides of ten units of the sample game fight to the end on a small map, and their
// corpses decay until nothing is left of them.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/world/arenafixture.h"
#include "world/lists/sacklist.h"
#include "world/objects/sack.h"

using world_test::Arena;
using world_test::FakeAi;

namespace {

bool Standing(const Unit* u) {
    return u && u->hitPoints >= 1 && u->actionCode != kActionDead;
}

bool Alive(const Unit* u) {
    return u && u->actionCode != kActionDead;
}

// Each unit goes for the nearest enemy that is not dead, fallen ones too (one lying at exactly
// 0 hit points would lie there for ever), and strikes once it is in reach.
class Brawl : public FakeAi {
public:
    explicit Brawl(World& world) : m_world(world) {}

    void StepUnit(Unit& u) override {
        if (u.actionPhase != kPhaseIdle)
            return; // the sequence under way keeps its action
        CWorldMap& map = *m_world.Map();
        u.actionCode = kActionIdle;
        Unit* target = u.TargetUnit();
        if (!Alive(target)) {
            target = Nearest(u);
            u.target = target;
        }
        if (!target) {
            if (!u.location.IsCentred()) {
                map.MoveTowardCell(u, u.location.Packed(), 0);
                u.actionCode = kActionMove;
            }
            return;
        }
        if (u.location.IsCentred() && CombatRange(u, *target) <= u.reach) {
            u.actionCode = kActionAttack;
            return;
        }
        map.MoveTowardUnit(u, *target, 1);
        u.actionCode = kActionMove;
    }

private:
    Unit* Nearest(const Unit& u) {
        Unit* best = nullptr;
        int bestDistance = 1000;
        TokenListIter it;
        for (Unit* other = it.First(m_world.LiveUnits()); other; other = it.Next()) {
            if (other->Owner() == u.Owner() || !Alive(other))
                continue;
            const int d = u.location.Distance(other->location);
            if (d < bestDistance) {
                best = other;
                bestDistance = d;
            }
        }
        return best;
    }

    World& m_world;
};

struct Battle : Arena {
    Battle() {
        world.SetAi(&brawl);
        map->SetAiController(&brawl);
    }
    ~Battle() {
        world.SetAi(nullptr);
        map->SetAiController(nullptr);
    }
    Unit& Spawn(const char* kind, int x, int y, Player& side) {
        return Add(std::make_unique<Unit>(world, CLocation(x, y, map), kind, &side), side);
    }
    // A side with no standing unit has lost; the battle is over once the loser's units are
    // dead, no unit bleeds and every corpse is gone.
    bool Lost(const Player& side) const {
        return side.units.FindIf([](const Unit& u) { return Standing(&u); }) == nullptr;
    }
    bool Settled(const Player& loser) {
        return loser.units.IsEmpty() && world.Corpses().IsEmpty() &&
               world.LiveUnits().FindIf([](const Unit& u) { return u.hitPoints < 0; }) == nullptr;
    }

    Brawl brawl{world};
};

} // namespace

TEST(Fight, TwoSidesOfTenFightToTheEndAndTheirDeadDecay) {
    Battle f;
    ASSERT_TRUE(f.loaded);
    std::vector<Ref<Unit>> units;
    std::vector<WORD> ids;
    const char* redKinds[] = {"Goblin", "Goblin Archer"};
    const char* blueKinds[] = {"Orc", "Bat"};
    for (int i = 0; i < 10; ++i) {
        Unit& r = f.Spawn(redKinds[i % 2], 9 + i, 9, *f.red);
        Unit& b = f.Spawn(blueKinds[i < 7 ? 0 : 1], 9 + i, 20, *f.blue);
        for (Unit* u : {&r, &b}) {
            ASSERT_NE(u->typeCode, 0);
            units.emplace_back(u);
            ids.push_back(u->Id());
        }
    }

    constexpr int kLimit = 60000;
    int subSteps = 0;
    while (subSteps < kLimit && !(f.Lost(*f.red) || f.Lost(*f.blue))) {
        f.SubStep();
        ++subSteps;
    }
    ASSERT_LT(subSteps, kLimit) << "the fight ends";
    const int fightLength = subSteps;
    const bool redWon = !f.Lost(*f.red);
    EXPECT_NE(redWon, !f.Lost(*f.blue)) << "one side stands";
    Player& loser = redWon ? *f.blue : *f.red;
    for (const Ref<Unit>& u : units) {
        ASSERT_TRUE(u) << "nothing is deleted before its decay ends";
        EXPECT_NE(f.world.LiveUnits().Contains(u.Get()), f.world.Corpses().Contains(u.Get()))
            << "alive or a corpse";
        EXPECT_EQ(u->actionCode == kActionDead, f.world.Corpses().Contains(u.Get()));
    }
    while (subSteps < kLimit && !f.Settled(loser)) {
        f.SubStep();
        ++subSteps;
    }
    ASSERT_LT(subSteps, kLimit) << "the dead decay";
    EXPECT_GT(subSteps - fightLength, 16 * 1000) << "a corpse lasts over a thousand rounds";

    std::set<WORD> inUse;
    TokenListIter it;
    for (Unit* u = it.First(f.world.LiveUnits()); u; u = it.Next()) {
        EXPECT_EQ(u->Owner(), redWon ? f.red.get() : f.blue.get());
        EXPECT_TRUE(f.world.ObjectIds().IsUsed(u->Id()));
        EXPECT_TRUE(inUse.insert(u->Id()).second) << "ids are not shared";
    }
    SackList::Iter sacks;
    for (Sack* s = sacks.First(f.world.Sacks()); s; s = sacks.Next()) {
        EXPECT_TRUE(f.world.ObjectIds().IsUsed(s->Id()));
        EXPECT_TRUE(inUse.insert(s->Id()).second) << "ids are not shared";
    }
    int dead = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i]) {
            EXPECT_TRUE(f.world.LiveUnits().Contains(units[i].Get()));
            continue;
        }
        ++dead;
        // A dead unit is gone and its id free, unless a sack took the id afterwards.
        EXPECT_TRUE(inUse.count(ids[i]) != 0 || !f.world.ObjectIds().IsUsed(ids[i])) << ids[i];
    }
    EXPECT_GE(dead, 10);
    EXPECT_EQ(f.world.LiveUnits().Count() + dead, 20);
}
