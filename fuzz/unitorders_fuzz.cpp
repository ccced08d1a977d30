// Orders from a connected client: the bytes after the first are one packet's messages from the
// connection of player 1 or 2 (by the first byte's low bit), followed by a tick, taken in by
// the host's driver and handed to the host's side of orders on a world of the sample game's
// tables with a real AI controller: two sides with groups of walkers, flyers, archers and
// casters with scrolls and spells, a building and a sack. The units then carry the orders out
// for two rounds of sub-steps, the AI's turn in each, as the host runs them. Whatever the
// bytes, every unit stays in a group of its own player (or has fallen), no side gains another's
// unit, and the world can be torn down.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ai/aicontroller.h"
#include "fuzz/fuzzfiles.h"
#include "host/orders/unitorders.h"
#include "net/hldriver.h"
#include "tests/net/nettest.h"
#include "tests/support/quietworld.h"
#include "world/lists/itemlist.h"
#include "world/lists/playerlist.h"
#include "world/lists/unitgroup.h"
#include "world/objects/building.h"
#include "world/objects/effect.h"
#include "world/objects/item.h"
#include "world/objects/spell.h"

namespace {

const CStaticData& Tables() {
    return testing_support::SampleTablesOf(fuzzfiles::GameDir());
}

void Check(bool holds) {
    if (!holds)
        std::abort();
}

struct Host {
    Host() : q(Tables(), 48) {
        World& w = q.world;
        ai = std::make_unique<CAiController>(w, w.Map(), w.Players(), CAiParameters{});
        w.Rng().Seed(1);
        orders.SetAi(ai.get());
        driver.SetLlDriver(&transport);
        const char* kinds[] = {"Wolf", "Bat", "Goblin Archer", "Shaman"};
        for (int side = 0; side < 2; ++side) {
            auto made = std::make_unique<Player>(w);
            made->computerFlag = 0;
            Player& p = *w.Players().Add(std::move(made));
            CBufferManager* c = transport.Accept(0x10000u * (p.id + 1) | p.id);
            driver.Update();
            c->SetPlayerId(p.id);
            connections.push_back(c);
            for (int g = 0; g < 3; ++g) {
                UnitGroup& group = *p.groups.Add(std::make_unique<UnitGroup>());
                for (int i = 0; i < 4; ++i) {
                    const int x = 10 + side * 16 + i * 2;
                    const int y = 10 + g * 4;
                    auto u = std::make_unique<Unit>(w, CLocation(x, y, w.Map()), kinds[i], &p);
                    Unit& unit = *group.AddUnit(std::move(u));
                    p.units.Add(unit);
                    w.LiveUnits().AddWithNewId(unit);
                    w.Map()->AddUnit(unit);
                    auto scroll = std::make_unique<Item>(w, "Scroll Fire");
                    scroll->effects.Add(std::make_unique<Effect>(w, i % 2 ? "castSpell=fire_ball:30"
                                                                          : "castSpell=heal:10"));
                    unit.bag->Add(std::move(scroll));
                    ++units;
                }
            }
        }
        w.Buildings().AddWithNewId(
            std::make_unique<Building>(w, CLocation(20, 30, w.Map()), w.Players().Head()));
        std::unique_ptr<ItemList> none;
        w.Sacks().DropAt(CLocation(14, 14, w.Map()), none, 10);
    }

    // Every unit is in a group of its owner, and the owner's unit list holds it.
    void CheckWorld() {
        int seen = 0;
        PlayerListIter pit;
        for (Player* p = pit.First(q.world.Players()); p; p = pit.Next()) {
            GroupListIter git;
            for (UnitGroup* g = git.First(p->groups); g; g = git.Next()) {
                UnitGroupIter uit;
                for (Unit* u = uit.First(g->Units()); u; u = uit.Next()) {
                    Check(u->Owner() == p && u->Group() == g && p->units.Contains(u));
                    ++seen;
                }
            }
        }
        Check(seen + q.world.Corpses().Count() == units);
    }

    // Sub-steps as the host runs them: the AI's turn at sub-step 6 of each round of 16, then
    // every live unit acts (its task carried on by the AI).
    void RunSubSteps(int n) {
        World& w = q.world;
        for (int i = 0; i < n; ++i) {
            if (w.subStepCounter % 16 == 6)
                ai->Turn(w.Players());
            ++w.subStepCounter;
            w.StepSubStep();
            w.LiveUnits().ActAll(w.Corpses());
        }
    }

    testing_support::QuietWorld q;
    std::unique_ptr<CAiController> ai;
    CUnitOrders orders{q.world};
    CHLDriver driver{1};
    nettest::FakeTransport transport{driver};
    std::vector<CBufferManager*> connections;
    int units = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    Host host;
    nettest::Bytes payload(data + 1, data + size);
    nettest::Append(payload, nettest::Tick());
    if (payload.size() > 2000)
        return 0;
    nettest::Deliver(*host.connections[data[0] & 1], payload, 1);
    while (CNetMessage* m = host.driver.ReceiveMessage())
        host.orders.Dispatch(*m);
    host.CheckWorld();
    // A turn over what the orders left: empty groups go, the rest stays whole.
    host.ai->Turn(host.q.world.Players());
    host.CheckWorld();
    host.RunSubSteps(32);
    host.CheckWorld();
    return 0;
}
