// Held walks: a unit whose move is under way but that stays on its cell (a crowd holds it) is
// told a walk of no sub-steps at every sub-step; a repeat of the last message about the unit
// changes nothing on a client and is not sent, anything else is. Battles of the real AI play
// the same with the repeats left out, and the players hear the same less those repeats.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ai/aicontroller.h"
#include "platform/clock.h"
#include "tests/host/notify/notifyfixture.h"
#include "tests/world/mapfixture.h"
#include "tests/world/tablesfixture.h"
#include "world/lists/tokenmap.h"
#include "world/lists/unitgroup.h"
#include "world/objects/spell.h"

namespace notify_test {
namespace {

// Two clients' players in the mission and a unit of the second, told to both, that stays on
// its cell with a move under way.
struct Held : NotifyFixture {
    Player& me = AddClient(1);
    Player& other = AddClient(2);
    Unit& mine = AddUnit(0x0101, &me);
    Unit& held = AddUnit(0x0102, &other);
    Spell spell;

    Held() {
        for (Unit* u : {&mine, &held}) {
            u->MarkSeenBy(me);
            u->MarkSeenBy(other);
        }
        held.hitPoints = 25;
        held.actionCode = kActionMove;
        held.moveState.stepDirection = 3;
        held.moveState.stepsPerCell = 0;
        spell.spellId = 4;
    }

    // The held unit's walks of no sub-steps the player received since the last call.
    int HeldWalks(WORD playerId) {
        int n = 0;
        for (const Bytes& m : Received(playerId))
            n += m[0] == MsgUnitMove && GetLE16(m.data() + 1) == held.Id() && m[4] == 0 ? 1 : 0;
        return n;
    }
};

TEST(HeldWalks, ARepeatedWalkOfAHeldUnitIsSentOnce) {
    for (const bool skip : {true, false}) {
        Held f;
        f.notifier.skipRepeatedHeldWalks = skip;
        ASSERT_TRUE(f.held.location.IsCentred());
        const std::uint64_t routed = f.notifier.RoutedMessages();
        for (int i = 0; i < 8; ++i) {
            f.world.subStepCounter = static_cast<DWORD>(100 + i);
            f.held.Act();
            EXPECT_EQ(f.held.actionEndStamp, static_cast<DWORD>(100 + i)) << "kept each time";
        }
        EXPECT_EQ(f.HeldWalks(1), skip ? 1 : 8);
        EXPECT_EQ(f.HeldWalks(2), skip ? 1 : 8);
        EXPECT_EQ(f.notifier.RoutedMessages() - routed, skip ? 1u : 8u);
    }
}

struct Between {
    const char* name;
    std::function<void(Held&)> run;
    bool sentAgain;
};

// Whatever a client may change the unit's command for between two held walks makes the second
// one go out: any message about the unit (an update to one player, damage, a turn, a blow or a
// shot, a step, a walk in another direction, a cast or a hit naming it, an event naming its
// id), the world sent to a player, a player entering, leaving the mission, deleted, given another
// id or scan bit, or forgetting the unit. Messages about other units do not.
TEST(HeldWalks, AnythingAboutTheUnitOrItsPlayersSendsTheWalkAgain) {
    const Between cases[] = {
        {"nothing", [](Held&) {}, false},
        {"another unit's messages",
         [](Held& f) {
             f.notifier.SendUnitCommand(f.mine, 6, 0, 0);
             f.notifier.SendUnitUpdate(f.mine, nullptr, UnitHitPoints);
             f.notifier.SendDamage(f.mine);
             f.notifier.SendUnitAttack(f.mine, &f.held);
         },
         false},
        {"an update to one player",
         [](Held& f) { f.notifier.SendUnitUpdate(f.held, &f.me, UnitHitPoints); }, true},
        {"damage", [](Held& f) { f.notifier.SendDamage(f.held); }, true},
        {"a turn", [](Held& f) { f.notifier.SendUnitCommand(f.held, 5, 2, MsgUnitTurn); }, true},
        {"a blow", [](Held& f) { f.notifier.SendUnitAttack(f.held, &f.mine); }, true},
        {"a shot",
         [](Held& f) {
             f.held.reach = 3;
             f.notifier.SendUnitAttack(f.held, &f.mine);
         },
         true},
        {"a step", [](Held& f) { f.notifier.SendUnitCommand(f.held, 6, 8, 0); }, true},
        {"a walk in another direction",
         [](Held& f) { f.notifier.SendUnitCommand(f.held, 4, 0, 0); }, true},
        {"a cast by it",
         [](Held& f) { f.notifier.SendProjectile(&f.held, f.spell, &f.mine, 3); }, true},
        {"a cast at it",
         [](Held& f) { f.notifier.SendProjectile(&f.mine, f.spell, &f.held, 3); }, true},
        {"an event naming it",
         [](Held& f) { f.notifier.SendEvent(MsgObjectRemove, f.held.Id(), 0, nullptr); }, true},
        {"its death", [](Held& f) { f.notifier.SendUnitDeath(f.held); }, true},
        {"the world sent to a player", [](Held& f) { f.notifier.SendWorldToPlayer(f.me); }, true},
        {"a player entering the mission", [](Held& f) { f.AddClient(3); }, true},
        {"a player leaving the mission", [](Held& f) { f.me.inMission = 0; }, true},
        {"a player deleted",
         [](Held& f) {
             Player& third = f.AddClient(3);
             f.held.Act();
             f.world.Players().RemoveAndDelete(&third);
         },
         true},
        {"a player's id changed", [](Held& f) { f.me.id = 5; }, true},
        {"a player's scan bit changed", [](Held& f) { f.me.scanBit = 0x0010; }, true},
        {"a player forgetting it",
         [](Held& f) { f.held.seenMask = static_cast<WORD>(f.held.seenMask & ~f.me.scanBit); },
         true},
    };
    for (const Between& c : cases) {
        SCOPED_TRACE(c.name);
        Held f;
        f.held.Act();
        ASSERT_EQ(f.HeldWalks(2), 1);
        c.run(f);
        f.Received(1);
        f.Received(2);
        f.held.Act();
        EXPECT_EQ(f.HeldWalks(2), c.sentAgain ? 1 : 0);
        // And the walk after that is a repeat again.
        f.held.Act();
        EXPECT_EQ(f.HeldWalks(2), 0);
    }
}

// --- Battles of the real AI, with the repeats left out and without

constexpr int kSide = 40;
constexpr int kClients = 3;

// A battle on the sample tables: clients' players and computer sides, hostile to each other,
// their groups sent at a few cells, so that crowds form and hold units on their cells; the
// clocks stand still, so the AI draws the same in every copy.
struct HeldBattle : world_test::Tables, NotifyFixture {
    explicit HeldBattle(unsigned seed, bool skip) : rng(seed), source(kSide, kSide) {
        platform::SetPerformanceCounterSource([] { return LONGLONG{1000000}; });
        platform::SetCalendarSource([] { return LONGLONG{1700000000}; });
        tables.SetConsole([](const std::string&) {});
        loaded = tables.Load(testing_support::GameDir() + "/World/Data/") == 0;
        if (!loaded)
            return;
        notifier.skipRepeatedHeldWalks = skip;
        world.SetTables(tables);
        world.SetMap(CWorldMap::Create(source.Data(), {}, &world.LiveUnits()));
        map = world.Map();
        for (WORD id = 1; id <= kClients; ++id)
            sides.push_back(&AddClient(id));
        for (WORD id = kClients + 1; id <= kClients + 2; ++id)
            sides.push_back(&AddSide(id, 1));
        controller = std::make_unique<CAiController>(world, map, world.Players(), CAiParameters{});
        for (Player* a : sides)
            for (Player* b : sides)
                if (a != b)
                    controller->Relations().Set(a->id, b->id, Below(4) != 0 ? kRelationEnemy : 0);
        static const char* const kinds[] = {"Wolf", "Orc", "Goblin Archer", "Skeleton", "Troll"};
        for (Player* side : sides) {
            for (int g = 0; g < 4; ++g) {
                UnitGroup& group = *side->groups.Add(std::make_unique<UnitGroup>());
                group.owner = side;
                for (int i = 0; i < 12; ++i) {
                    auto made = std::make_unique<Unit>(
                        world, CLocation(2 + Below(kSide - 4), 2 + Below(kSide - 4), map),
                        kinds[Below(5)], side);
                    if (!map->AddUnit(*made))
                        continue;
                    Unit& u = *group.AddUnit(std::move(made));
                    side->units.Add(u);
                    world.LiveUnits().AddWithNewId(u);
                }
                const int order = Below(3);
                if (order == 0)
                    controller->OrderMove(group, 18 + Below(4), 18 + Below(4));
                else if (order == 1)
                    controller->OrderSwarm(group, 18 + Below(4), 18 + Below(4));
                else
                    controller->OrderHold(group, 2 + Below(4));
            }
        }
        for (Player* p : sides)
            if (p->computerFlag == 0)
                Received(p->id);
    }
    ~HeldBattle() {
        controller.reset();
        platform::SetPerformanceCounterSource({});
        platform::SetCalendarSource({});
    }

    int Below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    // One sub-step as the world host runs it (see the AI's fixture).
    void SubStep() {
        const DWORD phase = world.subStepCounter % 16;
        if (phase == 6)
            controller->Turn(world.Players());
        if (phase == 12) {
            world.LiveUnits().TickAll(notifier, world.Corpses());
            world.StepRound();
        }
        ++world.subStepCounter;
        world.StepSubStep();
        world.LiveUnits().ActAll(world.Corpses());
        if (world.subStepCounter % 16 == 15)
            ++world.roundCounter;
    }

    std::mt19937 rng;
    world_test::MapSource source;
    bool loaded = false;
    CWorldMap* map = nullptr;
    std::unique_ptr<CAiController> controller;
    std::vector<Player*> sides;
};

bool IsAboutAUnit(BYTE type) {
    return (type >= MsgUnitDie && type <= MsgUnitDamage) || type == MsgItemList || type == MsgItem;
}

// Sub-step after sub-step the units stand, face, act and carry their orders and tasks alike
// with the repeats left out and without; each player hears the same messages less walks of no
// sub-steps that repeat the last message it heard about the unit.
TEST(HeldWalks, BattlesPlayTheSameAndThePlayersHearTheSameLessTheRepeats) {
    int left = 0;
    int heard = 0;
    for (const unsigned seed : {5u, 6u, 7u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        HeldBattle skipped(seed, true);
        HeldBattle plain(seed, false);
        ASSERT_TRUE(skipped.loaded && plain.loaded);
        // Per player, the last message it heard about each unit (in the plain battle).
        std::map<WORD, std::map<WORD, Bytes>> last;
        for (int step = 0; step < 16 * 8; ++step) {
            SCOPED_TRACE(testing::Message() << "sub-step " << step);
            skipped.SubStep();
            plain.SubStep();
            const TokenMap& a = skipped.world.LiveUnits();
            const TokenMap& b = plain.world.LiveUnits();
            ASSERT_EQ(a.Count(), b.Count());
            for (int i = 0; i < a.Count(); ++i) {
                const Unit& ua = *a.At(i);
                const Unit& ub = *b.At(i);
                ASSERT_EQ(ua.Id(), ub.Id());
                ASSERT_EQ(ua.location.FineX(), ub.location.FineX()) << "unit " << ua.Id();
                ASSERT_EQ(ua.location.FineY(), ub.location.FineY()) << "unit " << ua.Id();
                ASSERT_EQ(ua.moveState.facing, ub.moveState.facing) << "unit " << ua.Id();
                ASSERT_EQ(ua.actionCode, ub.actionCode) << "unit " << ua.Id();
                ASSERT_EQ(ua.orderCode, ub.orderCode) << "unit " << ua.Id();
                ASSERT_EQ(ua.hitPoints, ub.hitPoints) << "unit " << ua.Id();
                ASSERT_EQ(ua.actionEndStamp, ub.actionEndStamp) << "unit " << ua.Id();
                ASSERT_EQ(ua.ai == nullptr, ub.ai == nullptr);
                if (!ua.ai)
                    continue;
                const Token* ta = ua.ai->taskTarget.Get();
                const Token* tb = ub.ai->taskTarget.Get();
                ASSERT_EQ(ua.ai->task, ub.ai->task) << "unit " << ua.Id();
                ASSERT_EQ(ta ? ta->Id() : 0, tb ? tb->Id() : 0) << "unit " << ua.Id();
                ASSERT_EQ(ua.ai->taskCell, ub.ai->taskCell) << "unit " << ua.Id();
                ASSERT_EQ(ua.moveState.destination, ub.moveState.destination) << "unit " << ua.Id();
            }
            for (WORD id = 1; id <= kClients; ++id) {
                const std::vector<Bytes> got = skipped.Received(id);
                const std::vector<Bytes> all = plain.Received(id);
                std::map<WORD, Bytes>& about = last[id];
                size_t j = 0;
                for (const Bytes& m : all) {
                    ++heard;
                    if (j < got.size() && got[j] == m) {
                        ++j;
                    } else {
                        ASSERT_TRUE(m[0] == MsgUnitMove && m[4] == 0) << "type " << int(m[0]);
                        const auto it = about.find(GetLE16(m.data() + 1));
                        ASSERT_TRUE(it != about.end() && it->second == m) << "not a repeat";
                        ++left;
                    }
                    if (IsAboutAUnit(m[0]))
                        about[GetLE16(m.data() + 1)] = m;
                }
                ASSERT_EQ(j, got.size()) << "player " << id << " heard more";
            }
        }
    }
    // Crowds hold units: a good share of what the players hear is left out.
    EXPECT_GE(left, 1000);
    EXPECT_GE(left * 10, heard) << left << " of " << heard;
}

} // namespace
} // namespace notify_test
