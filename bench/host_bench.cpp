// The world host's sub-steps: a host with 28 clients' players in the mission (each on its own
// connection of a transport that takes every packet) and two computer sides of 1000 units each
// on a 256 x 256 map of open mixed terrain, stepped through whole rounds (16 sub-steps: the
// clients' messages, the AI's turn at 6, the upkeep at 12, the end of the round, the ticks).
// Of every ten units seven walk toward goals 10 to 40 cells away, two cast their first spell at
// the nearest unit of the other side within 8 cells whenever they are ready, one stands; each
// AI turn heals every unit and lets eight hidden casters throw fire balls at random cells, so
// missiles, points and areas are always in flight. Reported: a sub-step's time as a share of
// the 31 ms it has at the top game speed. The reference runs the same rounds of the world and
// the AI on the same world in the same run, without the host's own work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/benchmaps.h"
#include "bench/gamedir.h"
#include "bench/sinktransport.h"
#include "host/gameserver.h"
#include "net/hldriver.h"
#include "tests/support/quiethostai.h"
#include "tests/support/quietworld.h"
#include "world/lists/unitgroup.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

constexpr int kClients = 28;
constexpr int kUnitsPerSide = 1000;
constexpr int kSides = 2;
constexpr int kHiddenCastersPerTurn = 8;
constexpr double kSubStepSeconds = 0.031;
constexpr int kWarmUpRounds = 8;
constexpr int kGoalReach = 40;
constexpr int kMinGoal = 10;
constexpr int kFireBall = 2;
// Casters look for a target this many cells round them.
constexpr int kReach = 8;

enum class Role { walker, caster, stander };

Role RoleOf(int n) {
    const int k = n % 10;
    return k < 7 ? Role::walker : k < 9 ? Role::caster : Role::stander;
}

const char* TemplateOf(int n) {
    switch (RoleOf(n)) {
    case Role::walker: {
        static const char* const walkers[] = {"Wolf", "Orc", "Skeleton", "Goblin", "Bear"};
        return walkers[(n / 10) % 5];
    }
    case Role::caster:
        return n % 20 < 10 ? "Shaman" : "Shaman Adept";
    case Role::stander:
        return "Troll";
    }
    return "Wolf";
}

// The AI of the benchmark: walkers follow their goals, casters cast at the other side, the
// turn heals and throws fire balls.
class CrowdAi final : public testing_support::QuietHostAi {
public:
    explicit CrowdAi(CGameServer& host) : m_host(host) {}

    void Turn(PlayerList&) override {
        World& world = m_host.GetWorld();
        TokenListIter it;
        for (Unit* u = it.First(world.LiveUnits()); u; u = it.Next()) {
            u->hitPoints = u->maxHitPoints;
            u->mana = u->maxMana;
        }
        for (int i = 0; i < kHiddenCastersPerTurn; ++i)
            m_host.CreateOrderEffect14(Cell(), Cell(), Cell(), Cell(), kFireBall, 60);
    }
    void StepUnit(Unit& u) override {
        switch (roles[u.id]) {
        case Role::walker: {
            CWorldMap& map = *u.GetWorld().Map();
            WORD& goal = m_goals[u.id];
            const UnitMoveState& m = u.moveState;
            if (goal == 0 || m.arrived || m.noPath ||
                (u.location.IsCentred() && u.location.Packed() == goal)) {
                u.moveState.noPath = 0;
                goal = GoalFrom(u.location.Packed());
            }
            map.MoveTowardCell(u, goal, 0);
            u.actionCode = kActionMove;
            break;
        }
        case Role::caster:
            if (u.ready && u.actionPhase == kPhaseIdle && u.spellbook) {
                Spell* spell = nullptr;
                for (int i = 1; i < u.spellbook->SlotCount() && !spell; ++i)
                    spell = u.spellbook->At(i);
                Unit* target = Target(u);
                if (spell && target) {
                    u.spellInUse = spell;
                    u.target = target;
                    u.actionCode = kActionCastAtUnit;
                }
            }
            break;
        case Role::stander:
            u.actionCode = kActionIdle;
            break;
        }
    }

    // What each unit does, by id.
    std::vector<Role> roles = std::vector<Role>(65536, Role::stander);

private:
    int Cell() { return bench::kSide / 8 + static_cast<int>(m_rng() % (bench::kSide * 3 / 4)); }
    WORD GoalFrom(WORD from) {
        const auto pick = [&](int c) {
            const int d = kMinGoal + static_cast<int>(m_rng() % (kGoalReach - kMinGoal + 1));
            return std::clamp(c + (m_rng() % 2 ? d : -d), kMapBorder,
                              bench::kSide - kMapBorder - 2);
        };
        return PackCell(pick(from & 0xFF), pick(from >> 8));
    }
    // The nearest living unit of another side within the casting reach, or none.
    static Unit* Target(Unit& caster) {
        TokenMap& near = caster.GetWorld().Map()->UnitsInSquare(caster.location.Packed(), kReach);
        TokenListIter it;
        for (Unit* u = it.First(near); u; u = it.Next())
            if (u->Owner() != caster.Owner() && u->hitPoints > 0)
                return u;
        return nullptr;
    }

    CGameServer& m_host;
    std::mt19937 m_rng{11};
    std::vector<WORD> m_goals = std::vector<WORD>(65536, 0);
};

// Builds the benchmark's world in place of a map file.
class CrowdLoader final : public CHostMissionLoader {
public:
    explicit CrowdLoader(CGameServer& host) : m_host(host) {}

    void LoadDescription(const std::string&) override {}
    void SetMissionNumber(int) override {}
    int LoadMap(const std::string&) override {
        World& world = m_host.GetWorld();
        world.multiplayerMission = true;
        world.SetMap(bench::MakeMap(bench::Ground::Open, &world.LiveUnits()));
        auto* ai = static_cast<CrowdAi*>(m_host.CreateAi());
        std::mt19937 rng(5);
        for (int s = 0; s < kSides; ++s) {
            auto side = std::make_unique<Player>(world);
            Player& owner = *world.Players().Add(std::move(side));
            UnitGroup& group = *owner.groups.Add(std::make_unique<UnitGroup>());
            for (int i = 0; i < kUnitsPerSide; ++i) {
                auto unit = std::make_unique<Unit>(world, CLocation(0, 0, world.Map()),
                                                   TemplateOf(i), &owner);
                const int x = kMapBorder + static_cast<int>(rng() % (bench::kSide - 20));
                const int y = kMapBorder + static_cast<int>(rng() % (bench::kSide - 20));
                if (!unit->PlaceNear(x, y, 9))
                    continue;
                Unit& u = *group.AddUnit(std::move(unit));
                owner.units.Add(u);
                world.LiveUnits().AddWithNewId(u);
                ai->roles[u.id] = RoleOf(i);
            }
        }
        return 0;
    }
    void PlaceMissionOutposts() override {}
    void PlaceMissionPlayers() override {}
    void PlaceMissionItemsAlt() override {}
    void PlaceMissionItems(int) override {}
    void EndMission() override {}

private:
    CGameServer& m_host;
};

const CStaticData& SampleTables() {
    static CStaticData* tables = [] {
        auto* t = new CStaticData;
        t->SetConsole([](const std::string&) {});
        t->Load(std::string(BenchGameDir()) + "/World/Data/");
        return t;
    }();
    return *tables;
}

struct Scene {
    CHLDriver driver{1};
    SinkTransport transport{driver};
    testing_support::QuietConsole console;
    std::unique_ptr<CGameServer> host;

    Scene() {
        driver.SetLlDriver(&transport);
        HostSetup setup;
        setup.driver = &driver;
        setup.console = &console;
        setup.tables = const_cast<CStaticData*>(&SampleTables());
        setup.missionLoader = [](CGameServer& h) { return std::make_unique<CrowdLoader>(h); };
        setup.ai = [](CGameServer& h) { return std::make_unique<CrowdAi>(h); };
        host = std::make_unique<CGameServer>(setup);
        host->Init(kServerSinglePlayer); // no machine lock; the map makes it multiplayer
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
        host->StartMission("bench.tvm");
        for (int i = 0; i < kWarmUpRounds * 16; ++i)
            host->Tick();
    }
    ~Scene() { host.reset(); }
};

template <class Step>
void RunRounds(benchmark::State& state, Scene& scene, Step step) {
    double seconds = 0;
    const size_t bytesBefore = scene.transport.bytes;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 16; ++i)
            step();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double subSteps = 16.0 * static_cast<double>(state.iterations());
    state.counters["share_of_sub_step_percent"] = 100.0 * seconds / subSteps / kSubStepSeconds;
    state.counters["live_units"] = scene.host->GetWorld().LiveUnits().Count();
    state.counters["spell_effects"] = scene.host->GetWorld().SpellEffects().Count();
    state.counters["bytes_per_sub_step"] =
        static_cast<double>(scene.transport.bytes - bytesBefore) / subSteps;
}

// Whole rounds of the host.
void BM_HostRounds(benchmark::State& state) {
    Scene scene;
    RunRounds(state, scene, [&] { scene.host->Tick(); });
}
BENCHMARK(BM_HostRounds)->Name("Host/round/2000_units_28_players")->Unit(benchmark::kMillisecond);

// The same rounds of the world and the AI on the same world, without the host's work: no
// clients' messages taken, no players purged, no traffic figures, no ticks sent and flushed,
// no busy time (the updates still queue, and go out as packets fill).
void BM_WorldRounds(benchmark::State& state) {
    Scene scene;
    CGameServer& host = *scene.host;
    World& world = host.GetWorld();
    RunRounds(state, scene, [&] {
        const DWORD phase = world.subStepCounter % kSubStepsPerRound;
        if (phase == kAiSubStep)
            host.Ai()->Turn(world.Players());
        if (phase == kUpkeepSubStep) {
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
BENCHMARK(BM_WorldRounds)->Name("World/round/2000_units")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
