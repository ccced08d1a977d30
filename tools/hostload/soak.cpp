// The soak run: the game's host started as the dedicated server starts it on the sample
// multiplayer map, stepped in real time at game speed 8 for the length asked, while 16 honest
// players (the most the host admits) give an order every sub-step and hostile connections of every kind come and go over
// loopback. At the end it prints the figures and whether each holds: every honest player still
// plays, the longest round stall (under a second), the sub-step times against their 31 ms, the
// memory grown since the warm-up against the mission's working size, and the world's
// invariants. Exit status 0 when everything holds.
//
//   host_soak --game <game folder> [--seconds 600] [--players 16] [--hostile 6]
//             [--warm-up 30] [--scratch <folder>] [--verbose]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "host/gameserver.h"
#include "net/hldriver.h"
#include "net/lldriver.h"
#include "tools/hostload/honestplayers.h"
#include "tools/hostload/hostilepeers.h"
#include "tools/hostload/loadhost.h"
#include "tools/hostload/worldcheck.h"
#include "world/lists/playerlist.h"
#include "world/lists/tokenmap.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/world.h"

namespace {

using namespace hostload;
using Clock = std::chrono::steady_clock;

struct Args {
    std::string game;
    std::string scratch;
    int seconds = 600;
    int players = kMostPlayers;
    int hostile = 6;
    // The part of the run before the memory's reference is taken.
    int warmUpSeconds = 30;
    bool verbose = false;
};

bool Parse(int argc, char** argv, Args& a) {
    for (int i = 1; i < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--verbose") {
            a.verbose = true;
            --i;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const char* value = argv[i + 1];
        if (key == "--game")
            a.game = value;
        else if (key == "--scratch")
            a.scratch = value;
        else if (key == "--seconds")
            a.seconds = std::atoi(value);
        else if (key == "--players")
            a.players = std::atoi(value);
        else if (key == "--hostile")
            a.hostile = std::atoi(value);
        else if (key == "--warm-up")
            a.warmUpSeconds = std::atoi(value);
        else
            return false;
    }
    // A short run keeps its second half for the figures.
    a.warmUpSeconds = std::min(a.warmUpSeconds, a.seconds / 2);
    return !a.game.empty() && a.seconds > 0 && a.players >= 0 && a.players <= kMostPlayers &&
           a.hostile >= 0 && a.warmUpSeconds >= 0;
}

// The units of the clients' players: what the impostors order about.
std::vector<WORD> ClientUnits(World& world) {
    std::vector<WORD> ids;
    PlayerListIter pit;
    for (Player* p = pit.First(world.Players()); p; p = pit.Next()) {
        if (p->IsComputer())
            continue;
        TokenListIter uit;
        for (Unit* u = uit.First(p->units); u; u = uit.Next())
            ids.push_back(static_cast<WORD>(u->id));
    }
    return ids;
}

double Mb(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

const char* Verdict(bool ok) {
    return ok ? "ok" : "FAILED";
}

// The run itself; its exit status.
int Run(const Args& args) {
    const size_t before = ResidentBytes();
    LoadHostOptions o;
    o.gameDir = args.game;
    o.scratchDir = args.scratch;
    o.slots = kMostPlayers + args.hostile;
    o.verbose = args.verbose;
    LoadHost host(o);
    World& world = host.Server().GetWorld();
    HostileOptions h;
    h.port = host.Port();
    h.peers = args.hostile;
    h.victims = [&] { return ClientUnits(world); };
    HonestPlayers players(host);
    std::string why;
    if (!players.Join(args.players, std::chrono::seconds(30), &why)) {
        std::printf("the honest players did not all get in: %s\n", why.c_str());
        return 1;
    }
    HostilePeers peers(h);

    const auto start = Clock::now();
    const auto warmUpEnd = start + std::chrono::seconds(args.warmUpSeconds);
    const auto end = start + std::chrono::seconds(args.seconds);
    size_t working = 0;
    bool warm = false;
    while (Clock::now() < end) {
        const int made = host.Pass();
        for (int i = 0; i < made; ++i)
            players.Step();
        if (made == 0)
            players.Poll();
        peers.Step();
        if (!warm && Clock::now() >= warmUpEnd) {
            warm = true;
            working = ResidentBytes();
            host.ClearTimes();
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            host.NextDue() - Clock::now());
        host.Driver().WaitForInput(static_cast<DWORD>(std::clamp<long long>(wait.count(), 0, 5)));
    }
    peers.CloseAll();
    const size_t after = ResidentBytes();

    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const SubStepTimes& t = host.Times();
    const double stall = host.LongestRoundStallMs();
    const double workingSize = static_cast<double>(working) - static_cast<double>(before);
    const double growth = static_cast<double>(after) - static_cast<double>(working);
    const WorldCheck check = CheckWorld(world);
    const HostileCounts& c = peers.Counts();

    const int playing = players.StillPlaying(world.subStepCounter);
    const bool playersOk = playing == players.Count();
    const bool stallOk = stall < 1000;
    const bool memoryOk = growth < workingSize;
    std::printf("soak run: %.0f s, %u rounds, map %s\n", seconds,
                static_cast<unsigned>(world.roundCounter), kLoadMap);
    std::printf("honest players still playing: %d of %d (%ld orders given): %s\n", playing,
                players.Count(), players.Orders(), Verdict(playersOk));
    std::printf("longest round stall: %.1f ms (limit 1000 ms): %s\n", stall, Verdict(stallOk));
    std::printf("sub-step time after the warm-up: mean %.2f%%, 99th %.2f%%, max %.2f%% of %d "
                "ms (%zu sub-steps)\n",
                t.MeanShareOfBudget(), t.Quantile(0.99) / (kBudgetMs * 10.0),
                t.MaxShareOfBudget(), kBudgetMs, t.Count());
    std::printf("memory: working size %.1f MB (after the warm-up, over the process before "
                "the host), grown since %.1f MB: %s\n",
                Mb(workingSize), Mb(growth), Verdict(memoryOk));
    std::printf("world: %d objects, %d items; one owner per id and no item in two places: %s\n",
                check.objects, check.items, Verdict(check.Holds()));
    for (const std::string& f : check.faults)
        std::printf("  %s\n", f.c_str());
    std::printf("hostile connections: %d made, %d refused, %d closed by the host, %d ended on "
                "their own; %.1f MB sent\n",
                c.connected, c.refused, c.closedByHost, c.finished,
                Mb(static_cast<double>(c.bytesSent)));
    for (int k = 0; k < kHostileKinds; ++k)
        std::printf("  %s: %d\n", HostileKindName(static_cast<HostileKind>(k)), c.perKind[k]);
    if (!playersOk || !stallOk || !memoryOk || !check.Holds())
        return 1;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Args args;
    if (!Parse(argc, argv, args)) {
        std::fprintf(stderr, "usage: host_soak --game <game folder> [--seconds N] [--players N] "
                             "[--hostile N] [--warm-up N] [--scratch <folder>] [--verbose]\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const bool ownScratch = args.scratch.empty();
    if (ownScratch) {
        char name[] = "/tmp/host_soak.XXXXXX";
        if (!::mkdtemp(name))
            return 2;
        args.scratch = name;
    }

    int status = 1;
    try {
        status = Run(args);
    } catch (const std::exception& e) {
        std::printf("the soak run stopped: %s\n", e.what());
    }
    if (ownScratch)
        fs::remove_all(args.scratch);
    return status;
}
