// Hero data as a client sends it (the words after the word count of type 190), read by the
// game's host for a player of a multiplayer game (seeds: the saved data of the premade heroes).
// Whatever the bytes, the reader gives no hero or one the host takes, takes none of the world's
// ids, and a hero it gives saves and reads back again.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzzfiles.h"
#include "fuzz/serverroot.h"
#include "host/herodata.h"
#include "net/hldriver.h"
#include "program/hostgame.h"
#include "tests/net/nettest.h"
#include "tests/support/quietworld.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

namespace {

using fuzzfiles::Check;

struct Game {
    CHLDriver driver{1};
    nettest::FakeTransport transport{driver};
    testing_support::QuietConsole console;
    std::unique_ptr<CGameServer> host;
    Player* player = nullptr;

    Game() {
        fuzzfiles::UseGameAsServerRoot();
        driver.SetLlDriver(&transport);
        HostSetup setup;
        setup.driver = &driver;
        setup.console = &console;
        setup.tables = &fuzzfiles::GameTables();
        host = std::make_unique<CGameServer>(GameHostSetup(setup));
        Check(host->Init(kServerNetwork) == kHostOk);
        auto made = std::make_unique<Player>(host->GetWorld());
        made->name = "Anna";
        made->computerFlag = 0;
        player = host->GetWorld().Players().Add(std::move(made));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Game* game = new Game;
    World& world = game->host->GetWorld();
    std::vector<WORD> words(size / 2);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<WORD>(data[2 * i] | data[2 * i + 1] << 8);

    const int freeIds = world.ObjectIds().FreeCount();
    std::unique_ptr<Unit> hero = game->host->LoadCharacter(words, *game->player);
    Check(world.ObjectIds().FreeCount() == freeIds);
    if (!hero)
        return 0;
    Check(IsAcceptableHero(*hero, nullptr));
    Check(hero->hitPoints == hero->maxHitPoints && hero->Id() == 0);
    std::string failure;
    std::unique_ptr<Unit> again =
        UnpackHero(world, game->player, PackHero(world, *hero), &failure);
    Check(again != nullptr);
    Check(again->maxHitPoints == hero->maxHitPoints && again->typeCode == hero->typeCode);
    return 0;
}
