// A whole mission as a server runs it: the game's host (its mission loader, the game's AI
// controller and the map's scripts) with 28 clients' players in the mission (each on its own
// connection of a transport that takes every packet), on a 256 x 256 map written from a
// description of the sample campaign's kind (grass and earth, a river with fords, a stream,
// roads, hills, woods and rocks, towers) with 500, 2000 or 8000 units of four sides, every side
// the enemy of every other: two players' sides (map players that no client has entered, whose
// units fight on their own) and two computer sides. The units stand on fronts of at most 2000:
// on each, every side has a block of rows of 50 (a unit a cell, groups of 20) and a tower behind
// it, the four blocks round the front's middle two cells apart; 500 and 2000 units make one
// front in the middle of the map, 8000 one in the middle of each quarter. The computer's groups
// hold round their outposts, as on every multiplayer map; at the first turn the map's scripts
// send every other one to the middle of its front, marching and engaging what it sees; every
// turn they count each side's units and its first group's, and tell the players when a side is
// down to half. Every unit is healed before each turn (untimed) so that the battle stays as
// large. The world's generator, which the mission seeds from the clocks, is seeded alike in every
// run (the calendar the same as the mission loads, the generator seeded again once it has
// started), so that runs and builds play the same battle as far as their code does.
//
// Stepped through whole rounds of 16 sub-steps by the host's Tick (the clients' messages, the
// AI's turn at 6, the upkeep at 12, the end of the round, the ticks sent) after four rounds
// untimed, each sub-step timed alone in the thread's processor time (a sub-step preempted by
// other work on a shared machine is not counted longer). Reported, as shares of the 31 ms a
// sub-step has at the top game speed: the mean sub-step, the mean of the sub-steps that run the
// AI's turn, and the longest sub-step. The reference in the same run is the world's own round
// on the same mission after the same four rounds of the host: the world's sub-steps, the units
// acting (their task executor included) and the upkeep, without the AI's turn and the host's
// work. Also reported: the AI's turn alone, by the controller's own measure of it (the wall
// clock round its turn), and so what the rest of its sub-step takes: the units acting on the
// turn's orders. Also counted: the static path searches a sub-step asks for and the share that
// the map answers from the paths it keeps.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/aicontroller.h"
#include "bench/gamedir.h"
#include "bench/scratch.h"
#include "bench/sinktransport.h"
#include "foundation/files/filesystem.h"
#include "host/basedir.h"
#include "host/gameserver.h"
#include "net/hldriver.h"
#include "platform/clock.h"
#include "platform/regstore.h"
#include "program/hostgame.h"
#include "tests/support/quietworld.h"
#include "tools/mapwriter/mapdescription.h"
#include "tools/mapwriter/mapwriter.h"
#include "world/lists/tokenmap.h"
#include "world/map/staticpaths.h"
#include "world/map/worldmap.h"
#include "world/npcs/npccatalogue.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

constexpr int kClients = 28;
constexpr int kSides = 4;
constexpr int kGroupSize = 20;
constexpr int kMapSize = 256;
constexpr int kRowWidth = 50;
// A front holds at most this many units: four blocks of 50 x 10.
constexpr int kFrontUnits = 2000;
constexpr int kWarmUpRounds = 4;
constexpr int kRounds = 10;
constexpr double kSubStepSeconds = 0.031;
constexpr UINT kBattleSeed = 1217;
constexpr LONGLONG kBattleCalendar = 1765000000;

const char* const kSideNames[kSides] = {"North-West", "North-East", "Goblins", "Undead"};
// Sides 1 and 2 are players' sides, 3 and 4 the computer's.
constexpr int kPlayersSides = 2;
// Each side's kinds, one after the other along its rows.
const std::vector<std::string> kKinds[kSides] = {
    {"Axeman", "Clubman", "Archer", "Swordsman", "Crossbowman", "Mage"},
    {"Knight", "Pikeman", "Archer", "Swordsman", "Battle Mage"},
    {"Goblin", "Goblin", "Goblin Archer", "Wolf", "Great Wolf"},
    {"Skeleton", "Skeleton Warrior", "Spider", "Ghost", "Bat"}};

// A front: four blocks, one for each side, round a cell, two cells apart.
struct Block {
    int x0, y0, width, rows;
};

// The fronts of a mission: one in the middle of the map for up to kFrontUnits units, else one in
// the middle of each quarter.
std::vector<WORD> FrontsOf(int units) {
    if (units <= kFrontUnits)
        return {PackCell(kMapSize / 2, kMapSize / 2)};
    return {PackCell(64, 64), PackCell(192, 64), PackCell(64, 192), PackCell(192, 192)};
}

// Side s's block of a front: north-west, north-east, south-west or south-east of its cell.
Block BlockOf(int s, int perSide, WORD front) {
    const int width = std::min(kRowWidth, perSide);
    const int rows = (perSide + width - 1) / width;
    const int cx = front & 0xFF;
    const int cy = front >> 8;
    return {s % 2 == 0 ? cx - 1 - width : cx + 1, s / 2 == 0 ? cy - 1 - rows : cy + 1, width,
            rows};
}

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

std::string CellText(WORD cell) {
    return std::to_string(cell & 0xFF) + " " + std::to_string(cell >> 8);
}

// The description of the mission's map with the given number of units.
std::string MissionText(int units) {
    const std::vector<WORD> fronts = FrontsOf(units);
    const int perSide = units / kSides / static_cast<int>(fronts.size());
    std::ostringstream t;
    t << "version 1001\nsize " << kMapSize << " " << kMapSize << "\n"
      << "title \"Four Camps\"\n"
      << "description \"Four warbands meet in the valley.\"\n"
      << "slots 4 4\nlight 0.5 24 60\n";
    // The ground: grass, trampled earth round the fronts, a river in the south with two fords, a
    // stream in the north, two roads, a rocky knoll.
    t << "ground grass\n";
    for (WORD front : fronts)
        t << "ground earth disc " << CellText(front) << " " << (fronts.size() == 1 ? 64 : 40)
          << "\n";
    t << "ground water rect 8 228 247 231\n"
         "ground sand rect 60 228 66 231\n"
         "ground sand rect 186 228 192 231\n"
         "ground water line 24 30 100 14 2\n"
         "ground road line 8 128 247 128 0\n"
         "ground road line 128 8 128 247 0\n"
         "ground rock disc 236 128 6\n";
    // Hills on the fronts and round them: they hide parts of the field from each other.
    t << "height hill 104 104 16 60\n"
         "height hill 156 100 12 40\n"
         "height hill 110 156 14 50\n"
         "height hill 150 150 20 30\n"
         "height hill 128 128 6 20\n"
         "height hill 50 60 14 80\n"
         "height hill 200 196 16 70\n"
         "height hill 190 70 10 40\n"
         "height hill 70 190 12 30\n";
    // Woods round the edge and in the quarters, rocks on the knoll, bushes here and there.
    t << "object Pine rect 0 0 255 7 every=2\n"
         "object Pine rect 0 248 255 255 every=2\n"
         "object Pine rect 0 8 7 247 every=2\n"
         "object Pine rect 248 8 255 247 every=2\n"
         "object Oak scatter 8 8 120 120 400 3\n"
         "object Oak scatter 136 8 247 120 400 5\n"
         "object Oak scatter 8 136 120 224 300 7\n"
         "object Oak scatter 136 136 247 224 300 9\n"
         "object Bush scatter 8 8 247 247 300 11\n"
         "object Rock scatter 228 120 244 136 20 13\n"
         "object Boulder scatter 8 234 247 247 40 17\n";
    for (int s = 0; s < kSides; ++s)
        t << "player " << Quoted(kSideNames[s]) << " colour=" << s + 1
          << (s < kPlayersSides ? "\n" : " computer\n");
    for (int a = 1; a <= kSides; ++a)
        for (int b = 1; b <= kSides; ++b)
            if (a != b)
                t << "relation " << a << " " << b << " 1\n";
    // The camps and the towers behind them are cleared.
    for (WORD front : fronts) {
        for (int s = 0; s < kSides; ++s) {
            const Block b = BlockOf(s, perSide, front);
            t << "clear " << b.x0 - 3 << " " << b.y0 - 3 << " " << b.x0 + b.width + 2 << " "
              << b.y0 + b.rows + 2 << "\n";
            const int x = s % 2 == 0 ? b.x0 - 8 : b.x0 + b.width + 4;
            const int y = s / 2 == 0 ? b.y0 - 8 : b.y0 + b.rows + 4;
            t << "clear " << x - 1 << " " << y - 1 << " " << x + 4 << " " << y + 4 << "\n";
            t << "structure \"Tower\" " << x << " " << y << " owner=" << s + 1 << "\n";
        }
    }

    // The units, each side's groups numbered from its own thousand, each front's from its own
    // hundred, so that the scripts name each group alone; every other group of the computer's
    // is sent to the middle of its front.
    std::vector<std::string> orders;
    int number = 0;
    for (size_t f = 0; f < fronts.size(); ++f) {
        for (int s = 0; s < kSides; ++s) {
            const Block b = BlockOf(s, perSide, fronts[f]);
            const std::vector<std::string>& kinds = kKinds[s];
            for (int i = 0; i < perSide; ++i) {
                const int group = (s + 1) * 1000 + static_cast<int>(f) * 100 + i / kGroupSize;
                t << "unit " << Quoted(kinds[static_cast<size_t>(i) % kinds.size()]) << " "
                  << b.x0 + i % b.width << " " << b.y0 + i / b.width << " owner=" << s + 1
                  << " group=" << group << " number=" << ++number << "\n";
                if (s >= kPlayersSides && i % (2 * kGroupSize) == 0)
                    orders.push_back("order \"Swarm\" group:" + std::to_string(group) + " 5 " +
                                     CellText(fronts[f]));
            }
        }
    }

    // The scripts: check 1 is always 0, 2 half a side; 3 to 6 each side's units, 7 to 10
    // each side's first group.
    t << "check 1 init \"Zero\" 0\n"
      << "check 2 init \"Half a side\" " << units / kSides / 2 << "\n";
    for (int s = 0; s < kSides; ++s)
        t << "check " << 3 + s << " playerunits " << Quoted(std::string(kSideNames[s]) + " left")
          << " player:" << s + 1 << "\n";
    for (int s = 0; s < kSides; ++s)
        t << "check " << 7 + s << " groupsize " << Quoted(std::string(kSideNames[s]) + " first")
          << " group:" << (s + 1) * 1000 << "\n";
    int instant = 0;
    for (int s = 0; s < kSides; ++s) {
        t << "instant " << ++instant << " event " << Quoted(std::string(kSideNames[s]) + " waver")
          << " 1\n";
        t << "pattern if=" << 3 + s << ",lt,2 do=" << instant << " once\n";
    }
    for (size_t i = 0; i < orders.size(); i += 4) {
        std::string fired;
        for (size_t k = i; k < std::min(i + 4, orders.size()); ++k) {
            t << "instant " << ++instant << " " << orders[k] << "\n";
            if (!fired.empty())
                fired += ',';
            fired += std::to_string(instant);
        }
        t << "pattern if=1,eq,1 do=" << fired << " once\n";
    }
    return t.str();
}

const CStaticData& SampleTables() {
    static CStaticData* tables = [] {
        auto* t = new CStaticData;
        t->SetConsole([](const std::string&) {});
        t->Load(std::string(BenchGameDir()) + "/World/Data/");
        return t;
    }();
    return *tables;
}

// The names the description uses: the rule tables' and the art catalogues' sources.
const MapNames& SampleMapNames() {
    static MapNames* names = [] {
        auto* n = new MapNames;
        std::string error;
        const std::string src = BenchSourceDir();
        if (!n->Load(src + "/data/disk/World/Data/", src + "/data/graphics", &error))
            throw std::runtime_error("the map names did not load: " + error);
        return n;
    }();
    return *names;
}

// The map file of the mission with the given number of units, written once into the program's
// own folder under a name of its own.
std::string WriteMission(int units) {
    const std::string name = "camps" + std::to_string(units) + ".tvm";
    const std::string path = bench::ProgramScratch().File("maps/" + name);
    if (std::filesystem::exists(path))
        return name;
    std::string error;
    std::optional<MapDescription> d =
        ReadMapDescription(MissionText(units), SampleMapNames(), &error);
    if (!d)
        throw std::runtime_error("the mission's description is refused: " + error);
    const std::vector<BYTE> bytes = WriteMapBytes(*d->map);
    std::filesystem::create_directories(bench::ProgramScratch().Path() / "maps");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("can't write " + path);
    return name;
}

// The host's settings and files in the program's own folder (the game folder its data root),
// its file system over the maps.
void UseOwnFolders() {
    static const bool done = [] {
        const std::filesystem::path own = bench::ProgramScratch().Path();
        for (const char* sub : {"config", "run", "server", "maps"})
            std::filesystem::create_directories(own / sub);
        ::setenv("TARVEL_CONFIG_DIR", (own / "config").c_str(), 1);
        ::setenv("TARVEL_RUNTIME_DIR", (own / "run").c_str(), 1);
        HKEY key = nullptr;
        if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kServerSettingsKey, &key) != ERROR_SUCCESS)
            throw std::runtime_error("the server's settings can't be written");
        const std::string base = std::string(BenchGameDir()) + "/";
        RegSetValueEx(key, kBaseDirValue, REG_SZ, reinterpret_cast<const BYTE*>(base.c_str()),
                      static_cast<DWORD>(base.size() + 1));
        RegCloseKey(key);
        ReplaceFileSystem(std::make_unique<CFileSystem>((own / "maps").c_str()));
        return true;
    }();
    (void)done;
}

struct Mission {
    CHLDriver driver{1};
    SinkTransport transport{driver};
    testing_support::QuietConsole console;
    CNpcCatalogue npcs;
    std::unique_ptr<CGameServer> host;

    explicit Mission(int units) {
        UseOwnFolders();
        // The units' facings are drawn as the mission loads, after the AI controller seeds the
        // generator from the calendar.
        platform::SetCalendarSource([] { return kBattleCalendar; });
        const std::string map = WriteMission(units);
        driver.SetLlDriver(&transport);
        HostSetup setup;
        setup.driver = &driver;
        setup.console = &console;
        setup.tables = const_cast<CStaticData*>(&SampleTables());
        setup.npcs = &npcs;
        setup.serverFolder = bench::ProgramScratch().Path() / "server";
        host = std::make_unique<CGameServer>(GameHostSetup(setup));
        if (host->Init(kServerSinglePlayer) != kHostOk) // no machine lock; the map is multiplayer
            throw std::runtime_error("the host did not start");
        World& world = host->GetWorld();
        std::vector<CBufferManager*> connections;
        for (int i = 1; i <= kClients; ++i)
            connections.push_back(driver.CreateConnection((kClientIdBase + kClientIdStep * i) | i));
        driver.Update();
        for (int i = 0; i < kClients; ++i) {
            auto p = std::make_unique<Player>(world);
            p->computerFlag = 0;
            Player& player = *world.Players().Add(std::move(p));
            player.inMission = 1;
            player.admitted = 1;
            connections[static_cast<size_t>(i)]->SetPlayerId(player.id);
        }
        if (host->StartMission(map) != kHostOk)
            throw std::runtime_error("the mission did not start");
        // The same battle in every run.
        world.Rng().Seed(kBattleSeed);
        if (world.LiveUnits().Count() != units)
            throw std::runtime_error("the mission placed " +
                                     std::to_string(world.LiveUnits().Count()) + " units of " +
                                     std::to_string(units));
    }
    ~Mission() { host.reset(); }

    World& GetWorld() { return host->GetWorld(); }
    bool TurnDue() { return GetWorld().subStepCounter % kSubStepsPerRound == kAiSubStep; }
    // Every unit whole again, so that the battle stays as large.
    void HealAll() {
        TokenListIter it;
        for (Unit* u = it.First(GetWorld().LiveUnits()); u; u = it.Next()) {
            u->hitPoints = u->maxHitPoints;
            u->mana = u->maxMana;
        }
    }
};

// The thread's processor time in seconds: on a shared machine, a sub-step preempted by others'
// work is not counted longer for it.
double ThreadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Percent(double seconds) {
    return 100.0 * seconds / kSubStepSeconds;
}

// Whole rounds, each sub-step timed alone; step() makes one sub-step. The host's rounds come
// first untimed, the scripts' orders given at the first turn.
template <class Step>
void RunRounds(benchmark::State& state, Mission& mission, Step step) {
    for (int i = 0; i < kWarmUpRounds * static_cast<int>(kSubStepsPerRound); ++i) {
        if (mission.TurnDue())
            mission.HealAll();
        mission.host->Tick();
    }
    std::vector<double> all;
    std::vector<double> turns;
    std::vector<double> turnsAlone;
    const auto* controller = dynamic_cast<const CAiController*>(mission.host->Ai());
    const size_t bytesBefore = mission.transport.bytes;
    const CStaticPaths& kept = mission.GetWorld().Map()->StaticPaths();
    const std::uint64_t hitsBefore = kept.Hits();
    const std::uint64_t routedBefore = mission.host->Notifier().RoutedMessages();
    const std::uint64_t missesBefore = kept.Misses();
    const CRepeatedSearches& repeats = mission.GetWorld().Map()->RepeatedSearches();
    const std::uint64_t repeatsBefore = repeats.Answered();
    for (auto _ : state) {
        for (DWORD i = 0; i < kSubStepsPerRound; ++i) {
            const bool turn = mission.TurnDue();
            if (turn)
                mission.HealAll();
            const ULONGLONG turnsBefore = controller ? controller->Statistics().totalTurn : 0;
            const double start = ThreadSeconds();
            step();
            const double s = ThreadSeconds() - start;
            all.push_back(s);
            if (turn)
                turns.push_back(s);
            // The world's own rounds run no turn.
            if (controller && controller->Statistics().totalTurn != turnsBefore)
                turnsAlone.push_back(double(controller->Statistics().lastTurn) * 1e-6);
        }
    }
    const auto mean = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    };
    state.counters["sub_step_mean_percent"] = Percent(mean(all));
    state.counters["ai_sub_step_percent"] = Percent(mean(turns));
    state.counters["ai_turn_percent"] = Percent(mean(turnsAlone));
    // The middle turn: a stretch of seconds in which the machine runs slow lifts the mean of the
    // turns it meets, and a larger battle's longer run meets more of them.
    std::vector<double> sorted = turns;
    std::sort(sorted.begin(), sorted.end());
    state.counters["ai_sub_step_median_percent"] =
        sorted.empty() ? 0.0
                       : Percent((sorted[(sorted.size() - 1) / 2] + sorted[sorted.size() / 2]) / 2);
    state.counters["sub_step_max_percent"] =
        Percent(all.empty() ? 0.0 : *std::max_element(all.begin(), all.end()));
    state.counters["live_units"] = mission.GetWorld().LiveUnits().Count();
    // The static path searches a sub-step asks for, and the share of them answered from the
    // paths the map keeps.
    const double hits = static_cast<double>(kept.Hits() - hitsBefore);
    const double searches = hits + static_cast<double>(kept.Misses() - missesBefore);
    state.counters["static_searches_per_sub_step"] = searches / double(all.size());
    state.counters["static_kept_percent"] = searches > 0 ? 100.0 * hits / searches : 0.0;
    // Dynamic searches answered from the same search before, its wave's cells unchanged.
    state.counters["repeated_searches_per_sub_step"] =
        static_cast<double>(repeats.Answered() - repeatsBefore) / double(all.size());
    // The messages to the mission's players (each once, whatever the number of players).
    state.counters["routed_per_sub_step"] =
        static_cast<double>(mission.host->Notifier().RoutedMessages() - routedBefore) /
        double(all.size());
    state.counters["bytes_per_sub_step"] =
        static_cast<double>(mission.transport.bytes - bytesBefore) / double(all.size());
}

// The host's whole rounds.
void BM_MissionRounds(benchmark::State& state) {
    Mission mission(static_cast<int>(state.range(0)));
    RunRounds(state, mission, [&] { mission.host->Tick(); });
}

// The world's own round on the same mission: no AI turn, no host work.
void BM_WorldRounds(benchmark::State& state) {
    Mission mission(static_cast<int>(state.range(0)));
    CGameServer& host = *mission.host;
    World& world = host.GetWorld();
    RunRounds(state, mission, [&] {
        if (world.subStepCounter % kSubStepsPerRound == kUpkeepSubStep) {
            world.LiveUnits().TickAll(host.Notifier(), world.Corpses());
            world.StepRound();
        }
        ++world.subStepCounter;
        world.StepSubStep();
        world.LiveUnits().ActAll(world.Corpses());
        if (world.subStepCounter % kSubStepsPerRound == kLastSubStep)
            ++world.roundCounter;
    });
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int units : {500, 2000, 8000})
        b->Arg(units);
    b->ArgName("units")->Iterations(kRounds)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_MissionRounds)->Name("Mission/round/28_players")->Apply(Sizes);
BENCHMARK(BM_WorldRounds)->Name("World/round/without_ai")->Apply(Sizes);

} // namespace

BENCHMARK_MAIN();
