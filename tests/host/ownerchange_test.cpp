// Handing units over to other players, and the hidden casters that cast from nowhere.
#include "tests/host/hostfixture.h"

#include "world/objects/spell.h"

using namespace host_test;

namespace {

// Spell ids of the sample tables used here.
constexpr BYTE kFireArrow = 1;

// What the casts hand on to the map, with the shots' effects dropped.
class ShotRecorder final : public CSpellDelivery {
public:
    struct Shot {
        int spellId;
        Unit* caster;
        Unit* target;
    };
    void Deliver(SpellShot shot) override {
        shots.push_back({shot.spellId, shot.caster, shot.target});
    }
    std::vector<Shot> shots;
};

class OwnerChange : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        CGameServer& h = MakeHost(kServerNetworkPlaying);
        loader.build = [this](CGameServer&) {
            alice = &AddClient(16, "Alice");
            bob = &AddClient(17, "Bob");
            unit = &AddUnit(*alice, 40);
        };
        ASSERT_EQ(h.StartMission("1.tvm"), kHostOk);
        // Both have been told of the unit.
        unit->MarkSeenBy(*alice);
        unit->MarkSeenBy(*bob);
        Received(16);
        Received(17);
    }
    static std::vector<int> UnitUpdates(const std::vector<Bytes>& messages) {
        std::vector<int> types;
        for (const Bytes& m : messages)
            if (m[0] >= MsgUnitUpdate && m[0] <= MsgUnitUpdate3)
                types.push_back(m[0]);
        return types;
    }

    Player* alice = nullptr;
    Player* bob = nullptr;
    Unit* unit = nullptr;
};

} // namespace

TEST_F(OwnerChange, TheUnitJoinsTheNewOwnerInAGroupOfItsOwn) {
    const Ref<UnitGroup> before(unit->Group());
    host->ChangeTokenOwner(*unit, *bob);
    EXPECT_EQ(unit->Owner(), bob);
    EXPECT_FALSE(alice->units.Contains(unit));
    EXPECT_TRUE(bob->units.Contains(unit));
    ASSERT_NE(unit->Group(), nullptr);
    EXPECT_EQ(unit->Group()->Count(), 1);
    EXPECT_TRUE(bob->groups.Contains(unit->Group()));
    EXPECT_EQ(alice->groups.Count(), 0);
    EXPECT_EQ(before.Get(), nullptr); // its old group, emptied, went
    EXPECT_EQ(ai.groupsRegistered, 1);
    // Both had been told of it and are told afresh: its whole description.
    EXPECT_EQ(UnitUpdates(Received(16)).size(), 1u); // what another side may know of it
    EXPECT_EQ(UnitUpdates(Received(17)), std::vector<int>{MsgUnitUpdate});
    EXPECT_TRUE(unit->IsSeenBy(*alice));
    EXPECT_TRUE(unit->IsSeenBy(*bob));
    EXPECT_TRUE(world().LiveUnits().Contains(unit));
}

TEST_F(OwnerChange, ToTheSameOwnerTheUnitIsRegroupedAndAnnounced) {
    AddUnit(*alice, 41); // a second unit, in a group of its own
    const Ref<UnitGroup> before(unit->Group());
    const int groups = alice->groups.Count();
    host->ChangeTokenOwner(*unit, *alice);
    EXPECT_EQ(unit->Owner(), alice);
    EXPECT_TRUE(alice->units.Contains(unit));
    EXPECT_EQ(alice->units.Count(), 2);
    ASSERT_NE(unit->Group(), nullptr);
    EXPECT_EQ(before.Get(), nullptr); // its old group, emptied, went
    EXPECT_EQ(unit->Group()->Count(), 1);
    EXPECT_EQ(alice->groups.Count(), groups);
    EXPECT_EQ(ai.groupsRegistered, 1);
    EXPECT_EQ(UnitUpdates(Received(16)), std::vector<int>{MsgUnitUpdate});
}

TEST_F(OwnerChange, AHiddenCasterCastsAndGoesOnceItsCastIsOver) {
    CObjectIdMap& ids = world().ObjectIds();
    const int freeBefore = ids.FreeCount();
    ShotRecorder recorder;
    world().SetSpellDelivery(&recorder);
    host->CreateOrderEffect13(10, 10, *unit, kFireArrow, 80);
    ASSERT_EQ(world().HiddenCasters().Count(), 1);
    const Unit* caster = world().HiddenCasters().Head();
    const Ref<Unit> casterRef(const_cast<Unit*>(caster));
    EXPECT_EQ(caster->id, 0u);
    EXPECT_EQ(caster->Owner(), nullptr);
    EXPECT_FALSE(world().LiveUnits().Contains(caster));
    EXPECT_EQ(caster->location.X(), 10);
    EXPECT_EQ(caster->actionCode, kActionCastAtUnit);
    ASSERT_NE(caster->spellbook, nullptr);
    ASSERT_NE(caster->spellbook->At(kFireArrow), nullptr);
    EXPECT_EQ(caster->spellInUse.Get(), caster->spellbook->At(kFireArrow));
    EXPECT_EQ(caster->mind, 30);

    int subSteps = 0;
    while (casterRef.Get() && subSteps < 200) {
        host->Tick();
        ++subSteps;
    }
    EXPECT_EQ(casterRef.Get(), nullptr);
    EXPECT_TRUE(world().HiddenCasters().IsEmpty());
    EXPECT_GT(subSteps, 1); // it prepared, cast and recovered first
    // It cast once, at the unit, as a unit of no kind does.
    ASSERT_EQ(recorder.shots.size(), 1u);
    EXPECT_EQ(recorder.shots[0].spellId, kFireArrow);
    EXPECT_EQ(recorder.shots[0].target, unit);
    EXPECT_EQ(recorder.shots[0].caster, nullptr);
    // Its id 0 was never given back, nor any other id twice.
    EXPECT_EQ(ids.StrayFrees(), 0);
    EXPECT_TRUE(ids.IsUsed(0));
    EXPECT_EQ(ids.FreeCount(), freeBefore);
    world().SetSpellDelivery(nullptr);
}

TEST_F(OwnerChange, ACasterWhoseTargetIsGoneStillEnds) {
    Unit* victim = &AddUnit(*bob, 70, 12, 12);
    host->CreateOrderEffect13(10, 10, *victim, kFireArrow, 50);
    host->CreateOrderEffect14(10, 10, 30, 30, kFireArrow, 50);
    ASSERT_EQ(world().HiddenCasters().Count(), 2);
    host->Tick();
    bob->DeleteUnit(*victim); // gone before the cast lands
    for (int i = 0; i < 100 && !world().HiddenCasters().IsEmpty(); ++i)
        host->Tick();
    EXPECT_TRUE(world().HiddenCasters().IsEmpty());
    EXPECT_EQ(world().ObjectIds().StrayFrees(), 0);
}

TEST_F(OwnerChange, NoCasterForASpellTheTablesLackOrCellsOffTheGrid) {
    host->CreateOrderEffect13(10, 10, *unit, 0, 50);
    host->CreateOrderEffect13(10, 10, *unit, 200, 50);
    host->CreateOrderEffect13(-1, 10, *unit, kFireArrow, 50);
    host->CreateOrderEffect14(10, 10, 300, 5, kFireArrow, 50);
    EXPECT_TRUE(world().HiddenCasters().IsEmpty());
    EXPECT_EQ(console.lines.back(), "Can't create caster of spell 200");
}

TEST_F(OwnerChange, TheEndOfTheMissionTakesTheCastersWithIt) {
    host->CreateOrderEffect14(10, 10, 30, 30, kFireArrow, 50);
    host->EndMission();
    EXPECT_TRUE(world().HiddenCasters().IsEmpty());
}
