// Saved games into the game's host: the bytes are a saved game file (seeds: saves of the sample
// missions and of a game between missions). Whatever they are, the load succeeds or fails with
// the host's game as it was (empty here), a loaded game has its map and AI controller exactly
// while a mission runs, saves again and steps on.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/fuzzfiles.h"
#include "fuzz/serverroot.h"
#include "net/hldriver.h"
#include "program/hostgame.h"
#include "tests/net/nettest.h"
#include "tests/support/quietworld.h"
#include "world/lists/playerlist.h"
#include "world/staticdata/staticdata.h"

namespace {

using fuzzfiles::Check;

struct Game {
    CHLDriver driver{1};
    nettest::FakeTransport transport{driver};
    testing_support::QuietConsole console;
    CStaticData tables;
    std::unique_ptr<CGameServer> host;
    std::string file = fuzzfiles::Scratch() + "/fuzz.sav";

    Game() {
        fuzzfiles::UseGameAsServerRoot();
        driver.SetLlDriver(&transport);
        tables.SetConsole([](const std::string&) {});
        Check(tables.LoadOrRebuild(std::string(fuzzfiles::GameDir()) + "/World/Data/") == 0);
        HostSetup setup;
        setup.driver = &driver;
        setup.console = &console;
        setup.tables = &tables;
        host = std::make_unique<CGameServer>(GameHostSetup(setup));
        Check(host->Init(kServerSinglePlayer) == kHostOk);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Game* game = new Game;
    CGameServer& host = *game->host;
    host.ClearGame();
    const std::vector<BYTE> empty = host.ScenarioImage();
    {
        std::ofstream out(game->file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (host.LoadGame(game->file) != 0) {
        Check(host.ScenarioImage() == empty);
        return 0;
    }
    World& world = host.GetWorld();
    const bool running = host.IsMissionRunning();
    Check((world.Map() != nullptr) == running);
    Check((host.Ai() != nullptr) == running);
    Check(world.Ai() == host.Ai());
    const std::vector<BYTE> image = host.ScenarioImage();
    world.Rng().Seed(1);
    for (int i = 0; i < 2; ++i)
        host.Tick();
    host.ClearGame();
    return 0;
}
