// A computer side of three groups and a building that casts by itself against a client's side,
// run by the AI alone for 200 rounds: the groups go through every group mode, the client's
// side gets reinforcements as its units fall, and at every round no unit's reference leads to
// an object that has gone from the world.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/ai/aifixture.h"
#include "world/objects/building.h"
#include "world/objects/spell.h"
#include "world/world.h"

using ai_test::AiWorld;

namespace {

constexpr int kRounds = 200;
constexpr int kRedUnits = 8;

struct ThreeGroups : AiWorld {
    // 56 x 56: a playable rectangle of 40 x 40, from 8 to 47 each way.
    ThreeGroups() : AiWorld(56, 56) {
        world.Rng().Seed(47);
        ai->SetFormation(*blue, 1);
        const char* const kinds[] = {"Orc", "Shaman", "Wolf", "Goblin Archer", "Orc"};
        const int rows[] = {14, 27, 40};
        for (int i = 0; i < 3; ++i) {
            UnitGroup& g = NewGroup(*blue);
            groups.emplace_back(&g);
            for (int k = 0; k < 5; ++k)
                Make(kinds[k], 42 + k % 2 * 2, rows[i] + k - 2, *blue, &g);
        }
        auto building = std::make_unique<Building>(world, CLocation(28, 26, map));
        building->owner = blue;
        building->hitPoints = 400;
        world.Buildings().AddWithNewId(std::move(building));
        world.Casters().Add(std::make_unique<VirtualCaster>(
            world, CLocation(28, 26, map), blue, 6, kSpellFireArrow, 30, 28, 27));
        Reinforce();
    }

    // Red's side back to its number of living units, on the free cells of its west edge;
    // each new unit patrols across to the east.
    void Reinforce() {
        const char* const kinds[] = {"Orc", "Goblin Archer", "Wolf", "Shaman"};
        int alive = Alive(*red);
        for (int y = 12; y <= 42 && alive < kRedUnits; y += 2) {
            const WORD cell = PackCell(10, y);
            if (map->UnitAt(cell) || map->ReservedBy(cell, kCellWalkerHere))
                continue;
            Unit& u = Make(kinds[made++ % 4], 10, y, *red, &redGroup());
            ai->PatrolWithUnit(u, 45, y);
            ++alive;
        }
    }
    UnitGroup& redGroup() {
        if (!m_redGroup)
            m_redGroup = &NewGroup(*red);
        return *m_redGroup.Get();
    }
    int Alive(const Player& side) {
        int n = 0;
        TokenListIter it;
        for (Unit* u = it.First(world.LiveUnits()); u; u = it.Next())
            n += u->Owner() == &side && u->hitPoints > 0;
        return n;
    }

    // Every reference a unit holds is null or leads to a unit of the world (living or fallen)
    // or a building of it.
    void ExpectReferencesLive(int round) {
        std::set<const Token*> present;
        TokenListIter it;
        for (Unit* u = it.First(world.LiveUnits()); u; u = it.Next())
            present.insert(u);
        CorpseListIter ct;
        for (Unit* u = ct.First(world.Corpses()); u; u = ct.Next())
            present.insert(u);
        BuildingList::Iter bt;
        for (Building* b = bt.First(world.Buildings()); b; b = bt.Next())
            present.insert(b);
        const auto check = [&](const Token* t, const char* what) {
            if (t && !present.contains(t))
                ADD_FAILURE() << "round " << round << ": a unit's " << what
                              << " is no object of the world";
        };
        for (Unit* u = it.First(world.LiveUnits()); u; u = it.Next()) {
            check(u->target.Get(), "target");
            if (!u->ai)
                continue;
            check(u->ai->groupTarget.Get(), "group target");
            check(u->ai->taskTarget.Get(), "task target");
            check(u->ai->castTarget.Get(), "cast target");
            check(u->ai->followedUnit.Get(), "followed unit");
            check(u->ai->protectedUnit.Get(), "protected unit");
        }
    }

    std::vector<Ref<UnitGroup>> groups;
    Ref<UnitGroup> m_redGroup;
    int made = 0;
};

} // namespace

TEST(GroupScene, ThreeComputerGroupsGoThroughEveryModeForTwoHundredRounds) {
    ThreeGroups s;
    ASSERT_TRUE(s.loaded);
    ASSERT_EQ(s.Alive(*s.red), kRedUnits);
    // The modes in which each group took a turn.
    std::set<int> met;
    int casts = 0;
    int fallen = 0;
    for (int round = 0; round < kRounds; ++round) {
        UnitGroup* keep = s.groups[0].Get();
        UnitGroup* second = s.groups[1].Get();
        UnitGroup* third = s.groups[2].Get();
        if (round == 0) {
            if (keep)
                s.ai->OrderHold(*keep, 4);
            if (second) {
                s.ai->ClearGroup(*second);
                second->ai->groupMode = kGroupAdvance;
                second->ai->groupTargetCell = PackCell(20, 27);
            }
            if (third) {
                s.ai->ClearGroupTasks(*third);
                third->ai->groupMode = kGroupWander;
                third->ai->groupTargetCell = third->Head()->location.Packed();
            }
        }
        if (round == 60 && second)
            s.ai->OrderMove(*second, 30, 20);
        if (round == 110 && second)
            s.ai->OrderStop(*second);
        if (round == 130 && third)
            s.ai->OrderSwarm(*third, 12, 27);
        if (round % 20 == 0)
            s.Reinforce();

        std::vector<std::pair<Ref<UnitGroup>, int>> before;
        for (const Ref<UnitGroup>& g : s.groups)
            if (g)
                before.emplace_back(g, g->ai->groupMode);
        for (int i = 0; i < 16; ++i) {
            const bool turn = s.world.subStepCounter % 16 == 6;
            const int corpses = s.world.Corpses().Count();
            s.SubStep();
            casts += s.world.HiddenCasters().Count();
            fallen += std::max(0, s.world.Corpses().Count() - corpses);
            if (turn) {
                for (const auto& [g, mode] : before)
                    if (g && g->ai->activityCount != 0)
                        met.insert(mode);
            }
        }
        s.ExpectReferencesLive(round);
        if (HasFailure())
            break;
    }
    EXPECT_EQ(met, (std::set<int>{kGroupKeepTogether, kGroupAdvance, kGroupHoldAndFight,
                                  kGroupMarch, kGroupMarchAndEngage, kGroupWander}));
    EXPECT_GT(casts, 0) << "the building never cast";
    EXPECT_GT(fallen, 0) << "nobody fell: the sides never met";
}
