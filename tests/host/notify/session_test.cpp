// A small world run by hand for 200 sub-steps, its news going to two clients: one on the
// in-memory local link, one over a recorded transport. Each client's stream must decode, and
// a client must hear of a unit in full before anything else about it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "host/notify/hostnotifier.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "tests/net/nettest.h"
#include "tests/world/mapfixture.h"
#include "tests/world/worldfakes.h"
#include "world/lists/unitgroup.h"
#include "world/objects/effect.h"
#include "world/objects/spelleffect.h"
#include "world/world.h"

namespace notify_test {
namespace {

using world_test::ScriptedUnit;

// With TARVEL_RECORD_SESSION naming a folder, what the remote client received (packets with
// their headers) is written there as <name>.bin: the client's fuzz target takes these
// recordings as its seeds.
void Record(const char* name, const nettest::Bytes& stream) {
    const char* folder = std::getenv("TARVEL_RECORD_SESSION");
    if (!folder)
        return;
    std::ofstream out(std::string(folder) + "/" + name + ".bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
}

// What one client has heard: the units it was told of in full, and what it received.
class ClientView {
public:
    explicit ClientView(const char* name) : m_name(name) {}

    // Reads every message the driver holds.
    void Drain(CHLDriver& driver) {
        while (CNetMessage* m = driver.ReceiveMessage())
            Take(*m);
    }

    int ticks = 0;
    int updates = 0;
    int unitNews = 0;
    int deaths = 0;
    int sacks = 0;
    std::vector<std::string> faults;

private:
    void Told(WORD unit, int type) {
        ++unitNews;
        if (m_described.count(unit) == 0)
            faults.push_back(std::string(m_name) + ": type " + std::to_string(type) +
                             " about unit " + std::to_string(unit) + " before its description");
    }

    void Take(CNetMessage& m) {
        switch (m.type) {
        case MsgTick: {
            const LONG value = static_cast<CMsgInt&>(m).value;
            if (value != m_nextTick)
                faults.push_back(std::string(m_name) + ": tick " + std::to_string(value));
            m_nextTick = value + 1;
            ++ticks;
            break;
        }
        case MsgUnitUpdate:
        case MsgUnitUpdate1:
        case MsgUnitUpdate2:
        case MsgUnitUpdate3: {
            const auto& u = static_cast<CMsgUnitUpdate&>(m);
            ++updates;
            if (u.Has(UnitTypeLevel | UnitPosition | UnitOwner | UnitHitPoints))
                m_described.insert(u.unitId);
            else
                Told(u.unitId, m.type);
            break;
        }
        case MsgUnitMove:
        case MsgUnitTurn:
        case MsgUnitAttack:
            Told(static_cast<CMsgUnitCommand&>(m).unitId, m.type);
            break;
        case MsgUnitShoot:
            Told(static_cast<CMsgRangedAttack&>(m).unitId, m.type);
            break;
        case MsgUnitDamage:
            Told(static_cast<CMsgDamage&>(m).unitId, m.type);
            break;
        case MsgUnitDie:
            Told(static_cast<CMsgObjectPlace&>(m).objectId, m.type);
            ++deaths;
            break;
        case MsgBackpackNew:
            ++sacks;
            break;
        default:
            break;
        }
    }

    const char* m_name;
    std::set<WORD> m_described;
    LONG m_nextTick = 0;
};

struct Session {
    nettest::ReportCapture reports;
    CHLDriver host{1};
    CHLDriver local{0};
    CHLDriver remote{0};
    nettest::FakeTransport transport{host};
    CHostNotifier notifier{host};
    world_test::RecordingConsole console;
    world_test::FakeHost services;
    World world{notifier, console, services};
    CBufferManager* remoteEnd = nullptr;
    std::unique_ptr<CPacketStream> remoteStream;
    std::mt19937 draw{12345};

    Session() {
        host.LinkLocal(&local);
        local.LinkLocal(&host);
        host.SetLlDriver(&transport);
        CBufferManager* hostEnd = transport.Accept((kClientIdBase + kClientIdStep) | 1);
        host.Update();
        local.Update();
        remoteEnd = remote.CreateConnection(kClientIdBase);
        remote.Update();
        remoteStream = std::make_unique<CPacketStream>(*remoteEnd);
        host.LocalLink()->SetPlayerId(1);
        hostEnd->SetPlayerId(2);
        notifier.BindWorld(world);
        world.SetMap(world_test::MapSource(64, 64).Build());
    }

    Player& AddPlayer(int computerFlag) {
        auto p = std::make_unique<Player>(world);
        p->computerFlag = computerFlag;
        return *world.Players().Add(std::move(p));
    }

    // A unit of the player's group that walks east and west, fights now and then, and dies
    // when its hit points run out.
    ScriptedUnit& AddUnit(Player& owner, UnitGroup& group, int x, int y, WORD typeCode) {
        auto unit = std::make_unique<ScriptedUnit>(world, CLocation(x, y, world.Map()), &owner);
        ScriptedUnit& u = *unit;
        u.typeCode = typeCode;
        u.hitPoints = 20;
        group.AddUnit(std::move(unit));
        owner.units.Add(u);
        world.LiveUnits().AddWithNewId(u);
        u.onAct = [this](ScriptedUnit& self) { Behave(self); };
        return u;
    }

    int Draw(int n) { return std::uniform_int_distribution<int>(0, n - 1)(draw); }

    void Behave(ScriptedUnit& u) {
        switch (Draw(8)) {
        case 0:
        case 1: { // a step to the next cell
            const int dir = Draw(2) == 0 ? 1 : -1;
            const int x = std::clamp(u.location.X() + dir, 10, 50);
            notifier.SendUnitCommand(u, dir > 0 ? 4 : 12, 4, 0);
            u.location.SetCell(x, u.location.Y());
            u.moveState.facing = static_cast<BYTE>(dir > 0 ? 64 : 192);
            u.pendingUpdates |= UnitPosition | UnitFacing;
            break;
        }
        case 2: {
            u.reach = static_cast<BYTE>(Draw(2) == 0 ? 1 : 4);
            notifier.SendUnitAttack(u, nullptr);
            break;
        }
        case 3:
            u.hitPoints = static_cast<short>(u.hitPoints - Draw(6));
            if (u.hitPoints < 0) {
                u.actionCode = kActionDead;
                notifier.SendUnitDeath(u);
            } else {
                notifier.SendDamage(u);
            }
            break;
        case 4:
            u.mana = static_cast<short>(Draw(10));
            u.pendingUpdates |= UnitMana | UnitHitPoints;
            break;
        default:
            break;
        }
    }

    // The host's sub-step: the units act, once a round they are announced to whoever has not
    // been told of them, pending changes go out, and the tick ends it.
    void SubStep() {
        world.LiveUnits().ActAll(world.Corpses());
        if (world.subStepCounter % 16 == 12)
            world.LiveUnits().TickAll(notifier, world.Corpses());
        TokenListIter it;
        for (Unit* u = it.First(world.LiveUnits()); u; u = it.Next()) {
            if (u->pendingUpdates != 0)
                notifier.SendUnitUpdate(*u, nullptr, std::exchange(u->pendingUpdates, 0));
        }
        host.SendTick(static_cast<LONG>(world.subStepCounter));
        ++world.subStepCounter;
    }

    // What the transport carried to the remote client goes into its driver.
    void Deliver() {
        for (const auto& [clientId, bytes] : transport.sent) {
            remoteStream->Feed(bytes.data(), bytes.size());
            recorded.insert(recorded.end(), bytes.begin(), bytes.end());
        }
        transport.sent.clear();
    }

    // Everything the remote client was sent.
    nettest::Bytes recorded;
};

TEST(NotifySession, TwoClientsFollowTheWorldFor200SubSteps) {
    Session s;
    Player& ann = s.AddPlayer(0); // the local player, in the mission from the start
    Player& bob = s.AddPlayer(0); // joins the mission later
    Player& wild = s.AddPlayer(1);
    ASSERT_EQ(ann.id, 1);
    ASSERT_EQ(bob.id, 2);
    ann.inMission = 1;
    UnitGroup& annGroup = *ann.groups.Add(std::make_unique<UnitGroup>());
    UnitGroup& bobGroup = *bob.groups.Add(std::make_unique<UnitGroup>());
    UnitGroup& wildGroup = *wild.groups.Add(std::make_unique<UnitGroup>());
    ann.hero = &s.AddUnit(ann, annGroup, 20, 20, 33);
    bob.hero = &s.AddUnit(bob, bobGroup, 30, 30, 35);
    s.notifier.SendWorldToPlayer(ann);

    ClientView annView("local client");
    ClientView bobView("remote client");
    for (int step = 0; step < 200; ++step) {
        if (step % 10 == 3) { // a new creature, announced by its first update only
            Unit& u = s.AddUnit(wild, wildGroup, 12 + step / 10, 40, 70);
            u.pendingUpdates = UnitHitPoints;
        }
        const int alive = s.world.LiveUnits().Count();
        if (step % 25 == 7 && alive > 0) { // an effect starts on a living unit
            if (Unit* u = s.world.LiveUnits().At(s.Draw(alive))) {
                Effect& e = *u->effects.Add(std::make_unique<Effect>(s.world));
                e.kind = 5;
                e.typeCode = 18;
                s.notifier.SendObjectName(e, *u, 0);
            }
        }
        if (step % 30 == 11) {
            auto items = std::make_unique<ItemList>();
            s.world.Sacks().DropAtAndNotify(CLocation(15 + step / 30, 15, s.world.Map()), items,
                                            10 + step);
        }
        if (step == 50) {
            bob.inMission = 1;
            s.notifier.SendWorldToPlayer(bob);
            s.notifier.SendTokenList(bob);
        }
        s.SubStep();
        annView.Drain(s.local);
        s.Deliver();
        bobView.Drain(s.remote);
        ASSERT_EQ(s.local.PendingTicks(), 0) << step;
        ASSERT_EQ(s.remote.PendingTicks(), 0) << step;
    }

    EXPECT_TRUE(s.reports.warnings.empty()) << s.reports.warnings.front();
    EXPECT_TRUE(s.reports.errors.empty());
    Record("two_clients", s.recorded);
    EXPECT_EQ(s.local.Connections().size(), 1u);
    EXPECT_EQ(s.remote.Connections().size(), 1u);
    for (const ClientView* v : {&annView, &bobView}) {
        EXPECT_TRUE(v->faults.empty()) << v->faults.front();
        EXPECT_EQ(v->ticks, 200);
        // The run was busy enough to mean something.
        EXPECT_GT(v->updates, 100);
        EXPECT_GT(v->unitNews, 200);
        EXPECT_GT(v->deaths, 0);
        EXPECT_GT(v->sacks, 2);
    }
}

// The mission's flow as a remote client hears it: centring, the host's pause and return, the
// map revealed, area cells, texts and mission events between the sub-steps' ticks.
TEST(NotifySession, TheFlowOfAMissionReachesARemoteClient) {
    Session s;
    Player& ann = s.AddPlayer(0);
    Player& bob = s.AddPlayer(0);
    ann.inMission = bob.inMission = 1;
    UnitGroup& group = *bob.groups.Add(std::make_unique<UnitGroup>());
    bob.hero = &s.AddUnit(bob, group, 30, 30, 35);
    s.notifier.SendWorldToPlayer(bob);
    AreaEffect area(s.world, CLocation(20, 20, s.world.Map()), 1);
    area.typeCode = 30; // layer 11
    area.changed = kAreaLasting;
    for (int dx = -1; dx <= 1; ++dx)
        s.world.Map()->AddEffectAtXY(area, 20 + dx, 20 + dx);

    const std::vector<std::function<void()>> steps = {
        [&] { s.notifier.SendEvent(MsgSrvEvent171, 30, 30, &bob); },
        [&] { s.notifier.SendSignal(MsgSrvSignal183, &bob); },
        [&] { s.notifier.SendSignal(MsgSrvSignal184, &bob); },
        [&] { s.notifier.SendSpellArea(area, true); },
        [&] { s.notifier.SendEvent(MsgCheatNotice, 1, 0, &bob); },
        [&] { s.notifier.SendText("the gate is open", &bob); },
        [&] { s.notifier.SendSystemText(4, 1, &bob); },
        [&] { s.notifier.SendSpellArea(area, false); },
        [&] { s.notifier.SendEvent182(&bob, 3, 0); },
        [&] { s.notifier.SendEvent(MsgCheatNotice, 0, 0, &bob); },
        [&] { s.notifier.SendEvent(MsgMissionResult, 1, 0, &bob); },
    };
    ClientView view("remote client");
    for (const auto& step : steps) {
        step();
        s.SubStep();
        s.Deliver();
        view.Drain(s.remote);
    }
    EXPECT_TRUE(s.reports.warnings.empty()) << s.reports.warnings.front();
    EXPECT_TRUE(view.faults.empty()) << view.faults.front();
    EXPECT_EQ(view.ticks, static_cast<int>(steps.size()));
    EXPECT_EQ(s.remote.Connections().size(), 1u);
    Record("mission_flow", s.recorded);
}

} // namespace
} // namespace notify_test
