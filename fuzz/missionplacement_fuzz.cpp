// A mission description of the input, started with the sample multiplayer map "glade.tvm" on
// the game's host (the real mission loader and AI controller) and played for a round: its
// outposts, computer players, groups with their standing orders, listed items and random
// sacks placed. Whatever the text, every living unit stands on a playable cell in a group of
// its owner, every sack and building lies on the map, and the mission ends cleanly.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzzfiles.h"
#include "host/mission/missionloader.h"
#include "net/hldriver.h"
#include "program/hostgame.h"
#include "tests/net/nettest.h"
#include "world/lists/unitgroup.h"
#include "world/objects/building.h"
#include "world/objects/sack.h"
#include "world/services/console.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

using fuzzfiles::Check;

class QuietConsole : public CWorldConsole {
public:
    void Post(const std::string&) override {}
};

struct Game {
    Game() {
        fuzzfiles::UseGameFiles();
        ::setenv("TARVEL_CONFIG_DIR", (fuzzfiles::Scratch() + "/config").c_str(), 1);
        ::setenv("TARVEL_RUNTIME_DIR", (fuzzfiles::Scratch() + "/run").c_str(), 1);
        tables.SetConsole([](const std::string&) {});
        Check(tables.LoadOrRebuild(std::string(fuzzfiles::GameDir()) + "/World/Data/") == 0);
        driver.SetLlDriver(&transport);
        HostSetup setup;
        setup.driver = &driver;
        setup.console = &console;
        setup.tables = &tables;
        host = std::make_unique<CGameServer>(GameHostSetup(setup));
        Check(host->Init(kServerSinglePlayer) == kHostOk);
    }

    void CheckWorld() {
        World& world = host->GetWorld();
        const CWorldMap* map = world.Map();
        Check(map != nullptr);
        TokenListIter units;
        for (Unit* u = units.First(world.LiveUnits()); u; u = units.Next()) {
            Check(map->IsInside(u->location.X(), u->location.Y()));
            Check(u->Group() != nullptr && u->Owner() != nullptr);
            Check(u->Group()->Owner() == u->Owner());
        }
        OwnerList<Sack>::Iter sacks;
        for (Sack* s = sacks.First(world.Sacks()); s; s = sacks.Next())
            Check(map->IsInside(s->location.X(), s->location.Y()));
        OwnerList<Building>::Iter buildings;
        for (Building* b = buildings.First(world.Buildings()); b; b = buildings.Next())
            Check(map->IsInside(b->location.X(), b->location.Y()));
    }

    CHLDriver driver{1};
    nettest::FakeTransport transport{driver};
    QuietConsole console;
    CStaticData tables;
    std::unique_ptr<CGameServer> host;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Game game;
    const fuzzfiles::InScratch here;
    if (!fuzzfiles::Put("World\\Mission\\glade.ini",
                        std::string_view(reinterpret_cast<const char*>(data), size)))
        std::abort();
    CGameServer& host = *game.host;
    Check(host.StartMission("glade.tvm") == kHostOk);
    game.CheckWorld();
    for (DWORD i = 0; i < kSubStepsPerRound; ++i)
        host.Tick();
    game.CheckWorld();
    host.EndMission();
    return 0;
}
