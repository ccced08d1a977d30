// Loading a single-player saved game, beside loading the same game without the campaign's
// block: the host's part of a running mission of 500 units read into a fresh host, then the
// window's client block, then (in the first) the campaign's block of a campaign played well
// into its missions (side missions on offer, every mercenary kind, documents, map pictures).
// The two files are the same but for the block at the end. Compare CPU times; the campaign's
// block should add little to a load.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench/benchmaps.h"
#include "bench/gamedir.h"
#include "bench/scratch.h"
#include "bench/sinktransport.h"
#include "campaign/state/campaign.h"
#include "host/gameserver.h"
#include "net/hldriver.h"
#include "platform/file.h"
#include "shell/battlestate.h"
#include "tests/support/quietworld.h"
#include "world/lists/unitgroup.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

// This is the number of placements tried; LoadMap drops a unit that finds no room, so the mission
// can hold fewer.
constexpr int kUnits = 500;
constexpr int kPerGroup = 20;
constexpr int kWarmUp = 8;
constexpr double kMinTime = 2.0;

// Reads the rule tables on the first call and hands the same ones to every later Host, so their
// loading falls in the first WriteSave and not in a timed load. They are never freed, so no server
// can outlive them.
CStaticData& SampleTables() {
    static CStaticData* tables = [] {
        auto* t = new CStaticData;
        t->SetConsole([](const std::string&) {});
        t->Load(std::string(BenchGameDir()) + "/World/Data/");
        return t;
    }();
    return *tables;
}

std::string SavePath(const char* name) {
    return bench::ProgramScratch().File(name);
}

// The mission in place of a map file: goblins of one computer side on open ground.
class CrowdLoader final : public CHostMissionLoader {
public:
    explicit CrowdLoader(CGameServer& host) : m_host(host) {}

    void LoadDescription(const std::string&) override {}
    void SetMissionNumber(int) override {}
    // The map comes first because each unit's location is built from world.Map(). The fixed seed
    // draws the same positions for both benchmarks, which helps to keep their files alike up to
    // the campaign's block.
    int LoadMap(const std::string& name) override {
        ReloadMap(name);
        World& world = m_host.GetWorld();
        Player& side = *world.Players().Add(std::make_unique<Player>(world));
        side.computerFlag = 1;
        std::mt19937 rng(5);
        UnitGroup* group = nullptr;
        for (int i = 0; i < kUnits; ++i) {
            if (i % kPerGroup == 0)
                group = side.groups.Add(std::make_unique<UnitGroup>());
            auto unit =
                std::make_unique<Unit>(world, CLocation(0, 0, world.Map()), "Goblin", &side);
            const int x = 10 + static_cast<int>(rng() % (bench::kSide - 20));
            const int y = 10 + static_cast<int>(rng() % (bench::kSide - 20));
            // A unit with no place is destroyed here with its unique_ptr, before any list knows of
            // it; its group just ends up smaller.
            if (!unit->PlaceNear(x, y, 9))
                continue;
            // The group takes ownership and unit is empty after the move, so the other two lists
            // are filled through the reference AddUnit returns.
            Unit& u = *group->AddUnit(std::move(unit));
            side.units.Add(u);
            world.LiveUnits().AddWithNewId(u);
        }
        return 0;
    }
    int ReloadMap(const std::string&) override {
        World& world = m_host.GetWorld();
        world.SetMap(bench::MakeMap(bench::Ground::Open, &world.LiveUnits()));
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

struct Host {
    // The order of the members matters: transport is built on driver, and host, declared last, is
    // destroyed first, while the driver, transport and console it was set up with still exist.
    CHLDriver driver{1};
    SinkTransport transport{driver};
    testing_support::QuietConsole console;
    std::unique_ptr<CGameServer> host;

    Host() {
        driver.SetLlDriver(&transport);
        HostSetup setup;
        setup.driver = &driver;
        setup.console = &console;
        setup.tables = &SampleTables();
        setup.missionLoader = [](CGameServer& h) { return std::make_unique<CrowdLoader>(h); };
        host = std::make_unique<CGameServer>(setup);
        host->Init(kServerSinglePlayer);
    }
};

// A campaign well into its missions.
void Play(CCampaign& c) {
    c.number = 40;
    c.activeMission = 45;
    c.joiningHeroes = {21, 5, 6};
    c.enableList = {7, 8};
    for (int k = 0; k < 8; ++k) {
        // For k = 3 this gives mission 44 with payment 300, joining hero 33, enable entry 4 and
        // age 1.
        CMissionRecord r;
        r.number = 41 + k;
        r.mapObject = k;
        r.payment = 100 * k;
        r.joiningHeroes = {static_cast<WORD>(30 + k)};
        r.enableList = {static_cast<WORD>(1 + k)};
        r.age = k % 2;
        c.records.push_back(r);
    }
    for (int kind = 1; kind <= 15; ++kind) {
        // Kinds count from 1 and the arrays from 0. The counts are set below the maximum of 6:
        // kind 6 gets 0, kind 7 gets 1.
        c.mercenaryMaxima[static_cast<size_t>(kind - 1)] = 6;
        c.mercenaryCounts[static_cast<size_t>(kind - 1)] = static_cast<WORD>(kind % 6);
        for (int n = 0; n < 4; ++n)
            c.EnableMercenary(kind);
    }
    c.innMercenaries = {1, 2, 3, 4, 5, 6};
    c.innNpcs = {7, 8, 9};
    c.innMissions = {41, 42, 50};
    c.shopMissions = {43};
    c.schoolMissions = {44};
    for (int d = 1; d <= 40; ++d) {
        c.AddTextDocument(d);
        c.AddPictureDocument(d);
    }
    for (int m = 0; m < 16; ++m) {
        CMapPictureRecord p;
        // Missions run from 10 to 85 in steps of 5: m = 2 gives mission 20 and a name ending in
        // scroll20.256.
        p.mission = 10 + 5 * m;
        p.fileName = "main\\graphics\\Global.Map\\scroll" + std::to_string(p.mission) + ".256";
        c.mapPictures.push_back(std::move(p));
    }
    c.level = 1;
    c.timePlayed = 123456;
    c.enemiesKilled = 789;
}

// The one campaign that WriteSave stores and BM_LoadSave compares with afterwards. Nothing may
// change it in between, or the comparison would fail for a load that worked.
CCampaign& Played() {
    static CCampaign* c = [] {
        auto* campaign = new CCampaign;
        Play(*campaign);
        return campaign;
    }();
    return *c;
}

// The host's save of the running mission, then the window's block, with or without the
// campaign's.
void WriteSave(const std::string& path, bool withCampaign) {
    {
        Host scene;
        scene.host->StartMission("bench.tvm");
        for (int i = 0; i < 16; ++i)
            scene.host->Tick();
        scene.host->SaveGame(path);
    }
    CFile file;
    // Opened with no create flag, since the host's part already in the file has to stay in front
    // of what is appended.
    file.Open(path.c_str(), CFile::modeReadWrite);
    CBattleState state;
    state.name = "Bob";
    // An empty function stands for no campaign block. LoadSave makes the same choice when reading,
    // so both must be given the same withCampaign.
    AppendClientBlock(file, "Bench", state,
                      withCampaign ? std::function<void(CFile&)>(
                                         [](CFile& f) { Played().Save(f); })
                                   : std::function<void(CFile&)>());
}

bool LoadSave(const std::string& path, bool withCampaign, CCampaign& campaign) {
    // Each load gets a new Host, so no state is left from the one before. Building and destroying
    // it is part of the measured time in both benchmarks.
    Host fresh;
    if (fresh.host->LoadGame(path) != 0)
        return false;
    // This handle starts at the beginning of the file, so getting past the host's part is left to
    // ReadClientBlock.
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead))
        return false;
    CBattleState state;
    std::string error;
    return ReadClientBlock(file, state, &error,
                           withCampaign ? std::function<bool(CFile&)>([&](CFile& f) {
                               return campaign.Load(f, &error);
                           })
                                        : std::function<bool(CFile&)>());
}

// The library may call this several times while it settles on an iteration count; each call writes
// its own save and warms up outside the timed loop.
void BM_LoadSave(benchmark::State& state, bool withCampaign) {
    const std::string path =
        SavePath(withCampaign ? "tarvel_campaign_bench.sav" : "tarvel_nocampaign_bench.sav");
    WriteSave(path, withCampaign);
    // One object takes all the loads, so the final comparison sees what repeated loading left in
    // it, not a first load into an empty campaign.
    CCampaign campaign;
    SetCampaignLog([](const std::string&) {});
    for (int i = 0; i < kWarmUp; ++i)
        LoadSave(path, withCampaign, campaign);
    for (auto _ : state) {
        if (!LoadSave(path, withCampaign, campaign))
            state.SkipWithError("the game was not loaded");
    }
    if (withCampaign && campaign.Block() != Played().Block())
        state.SkipWithError("the campaign did not come back");
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

void BM_LoadSaveWithCampaign(benchmark::State& state) {
    BM_LoadSave(state, true);
}
void BM_LoadSaveWithoutCampaign(benchmark::State& state) {
    BM_LoadSave(state, false);
}

BENCHMARK(BM_LoadSaveWithoutCampaign)->MinTime(kMinTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSaveWithCampaign)->MinTime(kMinTime)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
